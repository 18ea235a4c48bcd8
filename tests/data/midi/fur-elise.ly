\version "2.24.1"
% Beethoven, "Für Elise" (WoO 59), its first eight bars twice: the right hand's melody rests
% while the left hand's broken chords sound.
\header { title = "Für Elise" }
right = {
  \time 3/8 \tempo 8 = 140
  \partial 8 e''16 dis'' |
  \repeat unfold 2 {
    e''16 dis'' e'' b' d'' c'' | a'8 r16 c' e' a' | b'8 r16 e' gis' b' | c''8 r16 e' e'' dis'' |
    e''16 dis'' e'' b' d'' c'' | a'8 r16 c' e' a' | b'8 r16 e' c'' b' | a'8 r16 e'' e'' dis'' |
  }
}
left = {
  \clef bass
  \partial 8 r8 |
  \repeat unfold 2 {
    r4. | a,16 e a r8. | e,16 e gis r8. | a,16 e a r8. |
    r4. | a,16 e a r8. | e,16 e gis r8. | a,16 e a r8. |
  }
}
\score {
  \new PianoStaff <<
    \new Staff = "right" \right
    \new Staff = "left" \left
  >>
  \midi { }
}
