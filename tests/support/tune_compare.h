// Whole tunes compared, for the checks that a tune read, written and read again is unchanged.
#pragma once

#include <algorithm>

#include "tune/tune.h"

namespace tunewright::testing {

// Whether two tunes have the same name, code and note entries.
inline bool SameTune(const Tune& a, const Tune& b) {
    return a.name == b.name && a.code == b.code &&
           std::ranges::equal(a.notes.Entries(), b.notes.Entries());
}

}  // namespace tunewright::testing
