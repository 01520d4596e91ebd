// Per-sample cost of the amplifier channel's building blocks at the oversampled rate.
#include <benchmark/benchmark.h>

#include "dsp/amp/BiasFollower.h"
#include "dsp/amp/BrightCapFilter.h"
#include "dsp/amp/CouplingNetwork.h"
#include "dsp/amp/FirstOrderShelf.h"
#include "dsp/amp/RcOnePole.h"
#include "dsp/amp/ToneStack.h"
#include "dsp/amp/VolumeNetwork.h"

#include <cmath>
#include <vector>

namespace
{
// Times the amplifier's filter and network units with google-benchmark at 192 kHz, four times a 48
// kHz host rate. The first benchmark wires one mono channel in nearly the amp's order, from input
// shelves through bias followers, couplings, volume network and tone stack to the output
// high-pass. Unit state carries over from one iteration to the next. The other two isolate the
// costly events, a volume network rebuild and a tone stack coefficient update, by changing one
// control on each iteration.
constexpr double oversampledRate = 4.0 * 48000.0;

std::vector<float> testSignal (int length)
{
    std::vector<float> x ((size_t) length);
    // The phase is computed in double from the index, so no rounding error builds up along the
    // buffer. 512 samples cover about 0.29 of a 110 Hz cycle, enough to rise from 0 to the 0.3
    // peak and just past it.
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = 0.3f * (float) std::sin (2.0 * 3.141592653589793 * 110.0 * i / oversampledRate);
    return x;
}

// One audio channel's worth of the units, run over one 128-sample host block (512 oversampled samples).
void BM_AmpUnitsPerBlock (benchmark::State& state)
{
    const int length = 512;
    const auto input = testSignal (length);
    std::vector<float> output ((size_t) length);

    tamborn64::VolumeNetwork network;
    network.prepare (oversampledRate);
    // 26/36 is a 26 dB drive scaled to the 0..1 range, the same division by 36 that AmpModel
    // applies before its own update call.
    network.update (0.55f, 26.0f / 36.0f, false);
    tamborn64::ToneStack toneStack;
    toneStack.prepare();
    // The bass argument is already tapered: a control at 0.52 gives exp(3.4 * -0.48), about 0.196,
    // the formula AmpModel::updateToneStack uses.
    toneStack.updateCoefficients (oversampledRate, 0.58, 0.62, std::exp (3.4 * (0.52 - 1.0)), 1.75);
    tamborn64::BrightCapFilter bright;
    bright.setSampleRate ((float) oversampledRate);
    bright.prepare (1, 0.55f);
    bright.reset();
    tamborn64::CouplingNetwork couplingI, couplingII;
    // A blend of 1 is the target the amp sets when its fat switch is on.
    couplingI.setBlendTarget (1.0f);
    couplingII.setBlendTarget (1.0f);
    couplingI.prepare ((float) oversampledRate);
    couplingII.prepare ((float) oversampledRate);
    tamborn64::BiasFollower biasI, biasII, biasIII;
    for (auto* b : { &biasI, &biasII, &biasIII })
        b->prepare (oversampledRate);
    tamborn64::FirstOrderShelf shelfI, shelfII, shelfMid;
    shelfI.setup (87.0, 0.5, oversampledRate);
    shelfII.setup (87.0, 0.5, oversampledRate);
    shelfMid.setup (268.0, 0.58, oversampledRate);
    tamborn64::RcLowPass bassCut;
    bassCut.setup ((float) oversampledRate, tamborn64::rcForCutoff (320.0f));
    tamborn64::RcHighPass outputHighPass;
    outputHighPass.setup ((float) oversampledRate, 0.013262912f);

    for (auto _ : state)
    {
        // the per-block update the amp makes: no change, so no rebuild
        network.update (0.55f, 26.0f / 36.0f, false);
        // Sample by sample, as in the amp: the filters are recursive, so each step needs the state
        // left by the one before.
        for (int i = 0; i < length; ++i)
        {
            const float x = input[(size_t) i];
            const float u1 = shelfI.process (0.75f * (x - 0.55f * bassCut.process (x)));
            const float u2 = shelfII.process (0.75f * x);
            // In the amp a tanh triode curve sits between follow and removeDc. It is left out
            // here, so the figure covers the linear units and bias tracking alone.
            const double w1 = biasI.removeDc (u1 - biasI.follow (u1));
            const double w2 = biasII.removeDc (u2 - biasII.follow (u2));
            float y = network.process (couplingI.process ((float) w1), couplingII.process ((float) w2));
            y = shelfMid.process (bright.process (y));
            y = (float) biasIII.removeDc (y - biasIII.follow (y));
            output[(size_t) i] = outputHighPass.process (toneStack.process (y));
        }
        // Nothing else reads the output, so without this the compiler could drop work from the
        // loop above.
        benchmark::DoNotOptimize (output.data());
    }
    // CPU seconds per oversampled sample (printed with an SI prefix, e.g. 100n)
    state.counters["per_sample"] =
        benchmark::Counter ((double) state.iterations() * length, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VolumeNetworkRebuild (benchmark::State& state)
{
    tamborn64::VolumeNetwork network;
    network.prepare (oversampledRate);
    float volume = 0.5f;
    for (auto _ : state)
    {
        // Climbs from 0.5 in steps of 0.001 to just past 0.9, then restarts at 0.1, so two
        // successive calls never get the same volume.
        volume = volume > 0.9f ? 0.1f : volume + 0.001f; // a new pot position every time
        network.update (volume, 0.7f, false);
        benchmark::DoNotOptimize (network.getInverse());
    }
}

void BM_ToneStackUpdate (benchmark::State& state)
{
    tamborn64::ToneStack toneStack;
    toneStack.prepare();
    double treble = 0.5;
    for (auto _ : state)
    {
        // Sweeps like the volume above; the other arguments stay fixed, so treble alone forces new
        // coefficients.
        treble = treble > 0.9 ? 0.1 : treble + 0.001;
        toneStack.updateCoefficients (oversampledRate, treble, 0.6, 0.4, 1.75);
        benchmark::DoNotOptimize (toneStack.getSectionCoefficients());
    }
}
} // namespace

// One iteration is 512 samples, so the time shown is 512 times per_sample.
BENCHMARK (BM_AmpUnitsPerBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VolumeNetworkRebuild)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_ToneStackUpdate)->Unit (benchmark::kNanosecond);
