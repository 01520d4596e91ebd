#pragma once

#include "dsp/amp/BiasFollower.h"
#include "dsp/amp/BrightCapFilter.h"
#include "dsp/amp/CouplingNetwork.h"
#include "dsp/amp/FirstOrderShelf.h"
#include "dsp/core/OnePole.h"
#include "dsp/amp/RcOnePole.h"
#include "dsp/amp/ToneStack.h"
#include "dsp/amp/VolumeNetwork.h"

namespace tamborn64
{
// The filters and states of one audio channel of the amplifier, in signal order. Both amp channels
// (Channel I and Channel II) live in here; everything runs at the oversampled rate.
struct AmpChannel
{
    static constexpr float inputHighPassHz = 24.0f;
    static constexpr float jackLowPassHz = 4400.0f;
    static constexpr float bandLimitHz = 180000.0f; // above 0.45 fs, so it lands on the clamp
    static constexpr float bassCutHz = 320.0f;
    static constexpr float bassCutAmount = 0.55f;
    static constexpr double inputShelfHz = 87.0;
    static constexpr double inputShelfLowGain = 0.5;
    static constexpr double midShelfHz = 268.0;
    static constexpr double midShelfLowGain = 0.58;
    static constexpr double inputTriodeReleaseSeconds = 0.022;
    static constexpr float stage3PrepareHz = 20000.0f;
    static constexpr float presenceHz = 1800.0f;
    static constexpr float powerLowPassHz = 16000.0f;
    static constexpr float outputHighPassSeconds = 0.013262912f; // 12.0 Hz

    OnePoleHighPass inputHighPass;
    OnePoleLowPass jackLowPass;
    OnePoleLowPass bandLimitLowPass;
    RcLowPass bassCut;
    FirstOrderShelf shelfI, shelfII;
    BiasFollower biasI, biasII, biasIII;
    CouplingNetwork couplingI, couplingII;
    VolumeNetwork volumeNetwork;
    BrightCapFilter brightCap;
    FirstOrderShelf shelfMid;
    OnePoleLowPass stage3LowPass;
    ToneStack toneStack;
    OnePoleHighPass presenceHighPass;
    OnePoleLowPass powerLowPass;
    RcHighPass outputHighPass;
    float powerFeedback = 0.0f;
    float droop = 0.0f; // slow average of the power stage's output

    // Every coefficient for the oversampled rate; clears every state.
    void prepare (double oversampledRate) noexcept;
    // Clears every state and snaps the bright and fat glides; coefficients are kept.
    void reset() noexcept;
    // Takes over every state and setting of another channel (the tone stack's states only: both channels'
    // tone-stack coefficients are always the same). Allocation-free.
    void copyStateFrom (const AmpChannel& other) noexcept;
    // True while every recursive state is a number.
    bool isFinite() const noexcept;
    // The states the amp flushes to 0 below 1e-20 (the tone stack's below 1e-30), all at once: the fast form
    // does it once per block instead of each sample.
    void flushTinyStates() noexcept;
};
} // namespace tamborn64
