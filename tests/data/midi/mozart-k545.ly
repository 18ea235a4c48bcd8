\version "2.24.1"
% Mozart, Piano Sonata in C (K. 545), the first movement's opening: a melody over an Alberti
% bass that goes on through the melody's rests, then scales over the left hand's quarters. The
% staves have no names.
right = {
  \tempo 4 = 120
  c''2 e''4 g'' | b'4. c''16 d'' c''4 r | a''2 g''4 c''' | g''4 f''8 e'' e''4 r |
  a'16 b' c'' d'' e'' f'' g'' a'' g'' f'' e'' d'' c'' b' a' g' |
  f'16 g' a' b' c'' d'' e'' f'' e'' d'' c'' b' a' g' f' e' |
  d'16 e' f' g' a' b' c'' d'' c'' b' a' g' f' e' d' c' | b2 r |
}
left = {
  c'8 g' e' g' c' g' e' g' | d' g' f' g' c' g' e' g' | c' a' f' a' c' a' f' a' |
  b g' d' g' c' g' e' g' | f'4 r c' r | d' r a r | b r g r | g2 r |
}
\score {
  \new PianoStaff << \new Staff \right \new Staff { \clef treble \left } >>
  \midi { }
}
