\version "2.24.1"
\header { title = "Two Tempos" }
melody = \relative c'' {
  \tempo 4 = 90
  c4 d e c | e f g2 |
  \tempo 4 = 150
  g8 a g f e4 c | c g c2 |
}
harmony = \relative c' {
  <c e g>2 <c e g> | <c e a> <b d g> |
  <c e g>2 <f a c> | <g, b d> <c e g> |
}
beat = \drummode { bd4 sn bd sn | bd sn bd sn | bd sn bd sn | bd sn bd sn | }
\score {
  <<
    \new Staff \with { midiInstrument = "flute" } \melody
    \new Staff \with { midiInstrument = "acoustic grand" } \harmony
    \new DrumStaff \beat
  >>
  \midi { }
}
