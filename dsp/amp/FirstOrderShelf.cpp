/*
 * Derives the shelf's three coefficients and clears its memory.
 */
#include "dsp/amp/FirstOrderShelf.h"

namespace tamborn64
{
void FirstOrderShelf::setup (double cornerHz, double lowGain, double sampleRate) noexcept
{
    x1 = y1 = 0.0f;
    // Written negated so that a NaN rate also gives pass-through.
    if (! (sampleRate > 0.0))
    {
        b0 = 1.0f;
        b1 = a1 = 0.0f;
        return;
    }
    const double k = std::tan (3.14159265358979323846 * cornerHz / sampleRate);
    const double g = lowGain;
    // A lowGain of 1 makes b1 equal a1, hence unity gain.
    b0 = (float) ((k * g + 1.0) / (k + 1.0));
    b1 = (float) ((k * g - 1.0) / (k + 1.0));
    a1 = (float) ((k - 1.0) / (k + 1.0));
}
} // namespace tamborn64
