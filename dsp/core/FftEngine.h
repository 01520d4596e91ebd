#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace tamborn64
{
// Power-of-two FFTs in single precision, in place, with their tables built at construction (which
// allocates). The transforms allocate nothing, lock nothing and keep no state, so one object may serve
// several threads.
class ComplexFft
{
public:
    using Complex = std::complex<float>;

    // size = 2^order points, order 0 .. 20.
    explicit ComplexFft (int order);

    int getSize() const noexcept { return size; }

    // Forward unscaled; inverse scaled by 1 / size only when asked.
    void forward (Complex* data) const noexcept { transform (data, false); }
    void inverse (Complex* data, bool scaled = true) const noexcept;

private:
    void transform (Complex* data, bool inverseDirection) const noexcept;

    int size = 1;
    std::vector<std::uint32_t> swapPairs; // the bit-reversal permutation as pairs (i, j), i < j, to exchange
    // Per stage of length L >= 4, for its L / 2 butterflies in order: the twiddle e^(-2 pi i j / L) laid out
    // for two butterflies at a time, [wr wr] and [-wi wi] for each one (and [wi -wi] for the inverse).
    std::vector<float> stageReal, stageImagForward, stageImagInverse;
};

// A real transform of 2^order points through a complex one of half the size, in JUCE's layout.
// Forward: size real samples in, the full spectrum out as size complex bins (2 x size floats, the negative
// frequencies included). Inverse: the bins 0 .. size / 2 of a spectrum in (the imaginary parts of bins 0
// and size / 2 are ignored, as they are for a real signal), size real samples out, scaled by 1 / size,
// and zeros in the other half of the buffer.
class RealFft
{
public:
    // order 1 .. 21.
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }
    void forward (float* data) const noexcept;
    // The forward transform's bins 0 .. size / 2 only (size + 2 floats written), without the negative
    // frequencies; the buffer still holds 2 x size floats while it works.
    void forwardHalf (float* data) const noexcept;
    void inverse (float* data) const noexcept;
    // The inverse without clearing the upper half of the buffer (which then holds what it held).
    void inverseIntoLowerHalf (float* data) const noexcept;

private:
    int size = 2, half = 1;
    ComplexFft halfTransform;
    std::vector<std::complex<float>> splitTwiddles; // e^(-2 pi i k / size), k <= size / 4
};

// juce::dsp::FFT runs on these, ahead of JUCE's portable fallback (whose real transforms run a complex
// FFT of full length, which made the FFTs most of the convolutions' cost) and behind the platform
// libraries JUCE uses where they exist. True once registered (at load time); referencing it also makes
// sure the registration is linked into every binary that runs the processor.
bool isFftEngineInstalled() noexcept;
} // namespace tamborn64
