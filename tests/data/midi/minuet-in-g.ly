\version "2.24.1"
% Petzold, Minuet in G (BWV Anh. 114), its first eight bars twice: the left hand holds chords
% and long notes under the melody.
\header { title = "Minuet in G" }
upper = {
  \time 3/4 \tempo 4 = 126
  \repeat unfold 2 {
    d''4 g'8 a' b' c'' | d''4 g' g' | e''4 c''8 d'' e'' fis'' | g''4 g' g' |
    c''4 d''8 c'' b' a' | b'4 c''8 b' a' g' | fis'4 g'8 a' b' g' | a'2. |
  }
}
lower = {
  \clef bass
  \repeat unfold 2 {
    <g b d'>2 a4 | b2. | c'2. | b2. | a2. | g2. | d'4 b g | d'4 d c |
  }
}
\score {
  \new PianoStaff << \new Staff = "upper" \upper \new Staff = "lower" \lower >>
  \midi { }
}
