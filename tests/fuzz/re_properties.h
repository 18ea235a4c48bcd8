// What must hold for every input of the converter: reading never crashes and answers the same
// twice, and whatever reads successfully becomes a well-formed RE file. The fuzz target and the
// replay tests share these checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tune/tune.h"

namespace tunewright::fuzz {

// Checks the RE file `re` written for `tune` with identifier `currentId` against the other
// parts of the program that hold the layout: the frame check accepts it, and the reader reads it
// back with the marks where the writer puts them, with the identifier, the name, the code and,
// entry for entry, the tune's note table but for a pause at its very end. Answers the first
// property that does not hold, or "" when all do.
std::string CheckReFile(std::span<const std::uint8_t> re, const Tune& tune, std::int32_t currentId);

// Reads `input` as an RTTL source twice, and when it fits writes it as an RE file twice with an
// identifier drawn from the input; checks that both reads and both files agree and that the file
// passes CheckReFile. Answers the first problem, or "" when there is none.
std::string CheckConversion(std::span<const std::uint8_t> input);

// Reads `input` as an RE file twice. A failed reading must give the same reason both times, at
// an offset inside the input. A successful one must write back, with the same identifier, into
// exactly `input` when its marks are where the writer puts them (and into other bytes when they
// are not), and the bytes written must read back into the same tune. Answers the first problem,
// or "" when there is none.
std::string CheckReReading(std::span<const std::uint8_t> input);

// Reads the RE file `input` and decodes it to RTTL with WriteRttl. The text must always read
// as RTTL. When WriteRttl says it reproduces every entry and the title, and the marks are the
// writer's, converting the text with the file's identifier must give `input` again, byte for
// byte. `exact` receives whether that was claimed. Answers the first problem, or "".
std::string CheckRttlRoundTrip(std::span<const std::uint8_t> input, bool& exact);

}  // namespace tunewright::fuzz
