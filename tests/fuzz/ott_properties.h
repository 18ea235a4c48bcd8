// What must hold for every input of the OTT reader and writer: reading never crashes and answers
// the same twice, a failure names a bit inside the input, a tune read is well formed, and
// written as a ringing tone reads back exactly; and any tune drawn from the input, written as a
// ringing tone, reads back without a failure, with its differing entries counted right. The fuzz
// target and the replay tests share these checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tunewright::fuzz {

// Answers the first property that does not hold, or "" when all do.
std::string CheckOttReading(std::span<const std::uint8_t> input);

}  // namespace tunewright::fuzz
