#include "sound/audio_export.h"

#include <sndfile.hh>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"

namespace tunewright {

namespace {

constexpr std::size_t kBlockSamples = 4096;

// libsndfile's major format and sample encoding for each format.
int SndfileFormatOf(AudioFormat format) noexcept {
    switch (format) {
        case AudioFormat::kWav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case AudioFormat::kFlac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::kOgg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

bool SameLetters(std::string_view text, std::string_view lowerCase) noexcept {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a | 0x20) : a) == b;
           });
}

// A file that libsndfile writes through callbacks. The callbacks run inside C code, so an
// exception of the sink is kept and raised again once libsndfile has returned.
class VirtualFile {
public:
    virtual ~VirtualFile() = default;

    static SF_VIRTUAL_IO& Callbacks() {
        static SF_VIRTUAL_IO callbacks{
            [](void* file) { return static_cast<VirtualFile*>(file)->length_; },
            [](sf_count_t offset, int whence, void* file) {
                return static_cast<VirtualFile*>(file)->Seek(offset, whence);
            },
            [](void*, sf_count_t, void*) -> sf_count_t { return 0; },  // never read back
            [](const void* bytes, sf_count_t count, void* file) {
                return static_cast<VirtualFile*>(file)->Write(bytes, count);
            },
            [](void* file) { return static_cast<VirtualFile*>(file)->position_; },
        };
        return callbacks;
    }

    // Raises the sink's exception, if one was kept.
    void RaiseKept() {
        if (kept_) {
            std::rethrow_exception(std::exchange(kept_, nullptr));
        }
    }

protected:
    virtual void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

private:
    sf_count_t Seek(sf_count_t offset, int whence) noexcept {
        const sf_count_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? length_ : 0;
        if (base + offset < 0) {
            return -1;
        }
        position_ = base + offset;
        return position_;
    }

    sf_count_t Write(const void* bytes, sf_count_t count) noexcept {
        if (kept_) {
            return 0;
        }
        try {
            Put(static_cast<std::uint64_t>(position_),
                {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(count)});
        } catch (...) {
            kept_ = std::current_exception();
            return 0;
        }
        position_ += count;
        length_ = std::max(length_, position_);
        return count;
    }

    sf_count_t position_ = 0;
    sf_count_t length_ = 0;
    std::exception_ptr kept_;

protected:
    [[nodiscard]] sf_count_t Length() const noexcept { return length_; }

    // Makes the file empty again for another encoder.
    void Restart() noexcept {
        position_ = 0;
        length_ = 0;
    }
};

// Gives the next samples into the front of a block and answers how many; 0 at the end.
using SampleProducer = std::function<std::size_t(std::span<std::int16_t>)>;

// Encodes every sample that `produce` gives into `file`, then closes the encoder, whose last
// writes patch the head. Faults of the file raise their own exception; the encoder's, IoError.
void Encode(const SampleProducer& produce, int sampleRate, int sndfileFormat, VirtualFile& file,
            const std::string& name) {
    std::string reason;
    {
        // Closed on every way out; the normal way closes it below, to learn whether the last
        // writes, which patch the head, went through.
        SndfileHandle encoder(VirtualFile::Callbacks(), &file, SFM_WRITE, sndfileFormat, 1,
                              sampleRate);
        if (!encoder || encoder.rawHandle() == nullptr) {
            file.RaiseKept();
            throw IoError("cannot write", name, encoder ? encoder.strError() : "out of memory");
        }
        std::array<std::int16_t, kBlockSamples> block{};
        for (std::size_t count = produce(block); count > 0; count = produce(block)) {
            if (encoder.write(block.data(), static_cast<sf_count_t>(count)) !=
                static_cast<sf_count_t>(count)) {
                reason = encoder.strError();
                break;
            }
        }
        if (const int closed = sf_close(encoder.takeOwnership()); closed != 0 && reason.empty()) {
            reason = sf_error_number(closed);
        }
    }
    file.RaiseKept();
    if (!reason.empty()) {
        throw IoError("cannot write", name, reason);
    }
}

SampleProducer RenderedSamples(ToneRenderer& renderer) {
    renderer.Rewind();
    return [&renderer](std::span<std::int16_t> block) { return renderer.Render(block); };
}

class ReplacementFile final : public VirtualFile {
public:
    explicit ReplacementFile(ReplacementWriter& writer) noexcept : writer_(writer) {}

private:
    void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        writer_.WriteAt(offset, bytes);
    }

    ReplacementWriter& writer_;
};

// WAV for a sink that cannot go back. The encoder writes a WAV head that it patches with the
// lengths when it closes, so the tune is encoded twice: first as silence of the same length into
// nothing but the head, to learn the finished head, then for real, with that head sent first and
// the encoder's own writes into the head dropped.
class WavStreamFile final : public VirtualFile {
public:
    WavStreamFile(const std::function<void(std::span<const std::uint8_t>)>& sink,
                  const std::string& name) noexcept
        : sink_(sink), name_(name) {}

    // Ends the rehearsal: everything the encoder wrote but the samples' bytes is the head.
    void StartSending(std::uint64_t sampleBytes) {
        const std::uint64_t length = static_cast<std::uint64_t>(Length());
        if (length < sampleBytes || length - sampleBytes > head_.size()) {
            throw IoError("cannot write", name_, "the WAV head is not where it was expected");
        }
        headLength_ = static_cast<std::size_t>(length - sampleBytes);
        Restart();
        sending_ = true;
        sink_(std::span<const std::uint8_t>(head_).first(headLength_));
        sent_ = headLength_;
    }

private:
    void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!sending_) {
            if (offset < head_.size()) {
                const std::size_t count =
                    std::min(bytes.size(), head_.size() - static_cast<std::size_t>(offset));
                std::memcpy(head_.data() + offset, bytes.data(), count);
            }
            return;
        }
        if (offset < headLength_) {
            const std::size_t inHead =
                std::min(bytes.size(), headLength_ - static_cast<std::size_t>(offset));
            bytes = bytes.subspan(inHead);
            offset += inHead;
        }
        if (bytes.empty()) {
            return;
        }
        if (offset != sent_) {
            throw IoError("cannot write", name_, "the WAV encoder went back into its samples");
        }
        sink_(bytes);
        sent_ += bytes.size();
    }

    const std::function<void(std::span<const std::uint8_t>)>& sink_;
    const std::string& name_;
    std::array<std::uint8_t, 4096> head_{};
    std::size_t headLength_ = 0;
    bool sending_ = false;
    std::uint64_t sent_ = 0;
};

}  // namespace

std::string_view AudioFormatName(AudioFormat format) noexcept {
    for (const AudioFormatRow& row : kAudioFormats) {
        if (row.format == format) {
            return row.name;
        }
    }
    return {};
}

std::optional<AudioFormat> AudioFormatNamed(std::string_view name) noexcept {
    for (const AudioFormatRow& row : kAudioFormats) {
        if (SameLetters(name, row.name)) {
            return row.format;
        }
    }
    return std::nullopt;
}

std::optional<AudioFormat> AudioFormatOfPath(std::string_view path) noexcept {
    const std::string_view extension = ExtensionOf(path);
    return extension.empty() ? std::nullopt : AudioFormatNamed(extension);
}

std::string AudioPathFor(std::string_view sourcePath, AudioFormat format) {
    // Built in place: GCC 12 at -O2 takes "." + std::string(...) for an overlapping copy.
    std::string extension(".");
    extension += AudioFormatName(format);
    return WithExtension(sourcePath, extension);
}

PreparedFile PrepareAudio(ToneRenderer& renderer, AudioFormat format, const OutputFile& output) {
    const int sampleRate = renderer.Options().sampleRate;
    return output.Prepare([&](ReplacementWriter& writer) {
        ReplacementFile file(writer);
        Encode(RenderedSamples(renderer), sampleRate, SndfileFormatOf(format), file, output.Path());
    });
}

void StreamWav(ToneRenderer& renderer,
               const std::function<void(std::span<const std::uint8_t>)>& sink,
               const std::string& name) {
    const int sampleRate = renderer.Options().sampleRate;
    const int wav = SndfileFormatOf(AudioFormat::kWav);
    WavStreamFile file(sink, name);

    std::uint64_t silenceLeft = renderer.TotalSamples();
    const SampleProducer silence = [&silenceLeft](std::span<std::int16_t> block) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), silenceLeft));
        std::fill_n(block.begin(), count, std::int16_t{0});
        silenceLeft -= count;
        return count;
    };
    Encode(silence, sampleRate, wav, file, name);
    file.StartSending(renderer.TotalSamples() * sizeof(std::int16_t));
    Encode(RenderedSamples(renderer), sampleRate, wav, file, name);
}

}  // namespace tunewright
