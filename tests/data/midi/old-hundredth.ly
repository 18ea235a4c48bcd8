\version "2.24.1"
% "Old Hundredth" (Genevan Psalter, 1551), the tune in the soprano over alto, tenor and bass,
% two voices a staff.
\header { title = "Old Hundredth" }
global = { \time 4/4 \tempo 2 = 60 }
soprano = {
  g'2 g'4 fis' | e' d' g' a' | b'1 |
  b'2 b'4 b' | a' g' c'' b' | a'1 |
  g'2 a'4 b' | a' g' e' fis' | g'1 |
  d''2 b'4 g' | a' c'' b' a' | g'1 |
}
alto = {
  d'2 d'4 d' | c' b, d' d' | d'1 |
  d'2 d'4 d' | d' d' e' d' | d'1 |
  d'2 d'4 d' | d' d' c' c' | b1 |
  d'2 d'4 e' | e' e' d' c' | b1 |
}
tenor = {
  b2 b4 a | g g b a | g1 |
  g2 g4 g | fis g g g | fis1 |
  b2 a4 g | fis g g a | g1 |
  b2 d'4 c' | a a g fis | g1 |
}
bass = {
  g2 g4 d | e b, b, d | g,1 |
  g2 g4 g | d e c g, | d1 |
  g2 fis4 e | d b, c d | g,1 |
  g2 g4 c | c a, d d | g,1 |
}
\score {
  <<
    \new Staff <<
      \new Voice = "soprano" { \voiceOne \global \soprano }
      \new Voice = "alto" { \voiceTwo \alto }
    >>
    \new Staff <<
      \clef bass
      \new Voice = "tenor" { \voiceOne \tenor }
      \new Voice = "bass" { \voiceTwo \bass }
    >>
  >>
  \midi { }
}
