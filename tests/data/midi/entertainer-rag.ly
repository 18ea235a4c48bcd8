\version "2.24.1"
% Joplin, "The Entertainer" (1902), the first strain's opening: a staccato melody over the left
% hand's bass notes and chords, which sound in the gaps that the staccato leaves. The staves
% have no names; articulate.ly plays the staccato short, as a player does.
\include "articulate.ly"
\header { title = "The Entertainer" }
right = {
  \time 2/4 \tempo 4 = 80
  \partial 4 d''16 dis'' e''-. c'''8 e''16 c'''8-. e''16 |
  \repeat unfold 2 {
    c'''4.-. c'''16 d''' | dis'''16 e''' c''' d''' e'''8 b''16 d''' |
    c'''4.-. d''16 dis'' | e''16-. c'''8 e''16 c'''8-. e''16 c'''8~ |
  }
  c'''4 r4 |
}
left = {
  \clef bass
  \partial 4 r4 |
  \repeat unfold 2 {
    c8 <e g c'>-. g, <e g c'>-. | f, <f a c'>-. e, <e g c'>-. |
    c8 <e g c'>-. g, <e g c'>-. | f, <f a c'>-. e, <e g c'>-. |
  }
  c4 r4 |
}
\score {
  \new PianoStaff << \new Staff \right \new Staff \left >>
  \midi { }
}
