// What must hold for every input of the iMelody reader: reading never crashes and answers the
// same twice, a failure names a place inside the input, a tune read is well formed, and written
// as iMelody it reads back as the writer says, exactly wherever the format carries it. The fuzz
// target and the replay tests share these checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tunewright::fuzz {

// Reads `input` as an iMelody file twice, and each tune read written as iMelody and read back.
// Answers the first property that does not hold, or "" when all do.
std::string CheckImelodyReading(std::span<const std::uint8_t> input);

}  // namespace tunewright::fuzz
