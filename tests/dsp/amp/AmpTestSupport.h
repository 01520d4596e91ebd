#pragma once

// The amp's settings as the processor hands them over, and a guitar-like signal, shared by the amp's tests.
#include "TestHelpers.h"
#include "dsp/amp/AmpModel.h"

#include <cmath>

namespace amptest
{
// Every amp setting, with the product's parameter defaults.
struct AmpSettings
{
    float driveDb = 26.0f;
    float supplyPercent = 75.0f;
    float bass = 0.45f, mid = 0.72f, treble = 0.68f, presence = 0.62f;
    float master = 0.55f;
    float sag = 0.62f;
    bool midBoost = false;
    int bright = 1;
    bool fat = true;
    int jack = 1;
    float powerMaster = 1.0f;
    bool bridge = false;
    bool enabled = true;
};

// The calls the processor makes at the start of every block, in its order.
inline void apply (tamborn64::AmpModel& amp, const AmpSettings& s)
{
    amp.setEnabled (s.enabled);
    amp.setFat (s.fat);
    amp.setParameters (s.driveDb, s.supplyPercent, s.bass, s.mid, s.treble, s.presence, s.master, s.sag, s.midBoost, s.bright);
    amp.setVolumes (s.driveDb, s.master);
    amp.updateVolumeGains();
    amp.updateBrightCap();
    amp.setInputJack (s.jack);
    amp.setPowerMaster (s.powerMaster);
    amp.setChannelBridge (s.bridge);
}

// Plucked notes (six decaying harmonics) with a little pick noise at each attack. Each channel plays
// notesPerChannel notes spread over the length, channel ch starting ch x channelDelay samples later on note
// (n x 5 + ch x noteStep) % 6 of a guitar's open strings.
struct PluckedNotes
{
    int notesPerChannel = 6;
    int channelDelay = 311;
    int noteStep = 2;
    double level = 0.35;
    int seed = 5;
};

inline juce::AudioBuffer<float> pluckedNotes (int channels, int length, double rate, const PluckedNotes& p)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    juce::Random random (p.seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < p.notesPerChannel; ++n)
        {
            const int start = n * length / p.notesPerChannel + ch * p.channelDelay;
            const double f = notes[(n * 5 + ch * p.noteStep) % 6];
            for (int i = start; i < length; ++i)
            {
                const double t = (i - start) / rate;
                double v = 0.0;
                for (int h = 1; h <= 6; ++h)
                    v += std::sin (2.0 * testhelpers::pi * f * h * t) * std::exp (-t * (2.0 + h)) / h;
                const float pick = t < 0.003 ? 0.05f * (random.nextFloat() - 0.5f) : 0.0f;
                buffer.addSample (ch, i, (float) (p.level * v) + pick);
            }
        }
    return buffer;
}
} // namespace amptest
