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

// The shared plucked-notes signal.
using testhelpers::PluckedNotes;
using testhelpers::pluckedNotes;
} // namespace amptest
