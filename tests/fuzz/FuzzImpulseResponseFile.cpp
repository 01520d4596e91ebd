// libFuzzer target: any bytes as a user impulse-response file, read through the product's decoder from a
// file in a temporary folder, as the cabinet reads one. It must never crash, leak, hang or allocate
// without bound, and what it accepts must lie within its limits.
#include "dsp/cabinet/ImpulseResponseFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using tamborn64::ImpulseResponseFileLimits;

// One folder per process, removed at exit; the input file is rewritten for every input.
struct InputFile
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tamborn64-fuzz-ir", {}, false);
    juce::File file = folder.getChildFile ("input.wav");

    InputFile() { folder.createDirectory(); }
    ~InputFile() { folder.deleteRecursively(); }

    bool write (const std::uint8_t* data, size_t size) const
    {
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        if (out == nullptr)
            return false;
        const bool whole = size == 0 || std::fwrite (data, 1, size, out) == size;
        return std::fclose (out) == 0 && whole;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const InputFile input;
    if (! input.write (data, size))
        std::abort();

    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! tamborn64::readImpulseResponseFile (input.file.getFullPathName(), buffer, rate))
        return 0;

    const bool withinLimits = rate >= ImpulseResponseFileLimits::minRate && rate <= ImpulseResponseFileLimits::maxRate
                           && buffer.getNumChannels() >= 1 && buffer.getNumChannels() <= ImpulseResponseFileLimits::keptChannels
                           && buffer.getNumSamples() >= 1
                           && buffer.getNumSamples() <= (std::int64_t) (ImpulseResponseFileLimits::maxSeconds * rate)
                           && (std::int64_t) buffer.getNumSamples() <= (std::int64_t) size;
    if (! withinLimits)
        std::abort();
    return 0;
}
