/*
 * Feeds a whole title to the builder byte by byte; Finish must come last, since the constructor
 * leaves an earlier title's code bytes in place.
 */
#include "tune/title.h"

namespace tunewright {

TitleBuilder::TitleBuilder(Tune& tune) noexcept : tune_(tune) {
    tune_.name.clear();
}

void TitleBuilder::Finish() noexcept {
    while (codeLength_ < kCodeLength) {
        tune_.code[codeLength_++] = ' ';
    }
}

void TitleTune(Tune& tune, std::string_view title) {
    TitleBuilder builder(tune);
    for (const char c : title) {
        builder.Add(static_cast<std::uint8_t>(c));
    }
    builder.Finish();
}

}  // namespace tunewright
