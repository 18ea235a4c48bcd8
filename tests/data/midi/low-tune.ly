\version "2.24.1"
\header { title = "Low Tune" }
\score {
  \new Staff \with { midiInstrument = "cello" } \relative c {
    \clef bass \tempo 4 = 120
    c4 e g c | b4. a8 g2 | r4 f e d | c1 |
  }
  \midi { }
}
