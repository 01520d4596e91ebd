#pragma once

#include "processor/Parameters.h"

#include <array>
#include <functional>

namespace tamborn64
{
// One built-in sound: plain parameter values. Sentinels leave a parameter alone: a negative
// flangerEnabled, echoEnabled or cabinetRoomChoice, a gain of -90 dB or lower.
struct FactoryProgram
{
    const char* name;
    float phaserAmount;
    float flangerRateHz, flangerDepth, flangerFeedback, flangerMix, flangerManualMs;
    float eq100Hz, eq250Hz, eq630Hz, eq1600Hz, eq4000Hz, eq8000Hz;
    float echoTimeMs, echoFeedback, echoMix;
    float ampDriveDb, ampVoltagePercent, ampBass, ampMid, ampTreble, ampPresence, ampMaster, ampSag;
    float cabinetLevelDb;
    int ampInput;
    bool ampFat;
    bool ampBassBoost;
    int ampBrightCap;
    bool hasStudioSettings; // false: the studio rows (power master to room choice) are left alone
    float ampPowerMaster;
    bool ampChannelBridge;
    bool preCompEnabled;
    float preCompThreshold, preCompRatio, preCompAttack, preCompRelease, preCompMakeup;
    bool odEnabled;
    float odDrive, odTone, odLevel;
    bool postEqEnabled;
    float postEqHighPass, postEqLowMid, postEqAttack, postEqShelf;
    bool postCompEnabled;
    float postCompThreshold, postCompRatio, postCompAttack, postCompRelease, postCompMakeup;
    bool slapbackEnabled;
    float slapbackTimeMs, slapbackMix, slapbackFeedback;
    bool cabinetMic2Enabled;
    float cabinetMic1Pan, cabinetMic2Pan;
    bool cabinetMicStereo;
    int cabinetRoomChoice;
    bool phaserEnabled;
    int cabinetModelIndex;
    int cabinetMic1Choice, cabinetMic1Pos;
    float cabinetMic1LevelDb;
    float cabinetTopRollHz;
    int echoEnabled;
    float globalInputGainDb, globalOutputGainDb;
    int cabinetMic2Choice, cabinetMic2Pos;
    float cabinetMic2LevelDb;
    float toneMatchAmount;
    int flangerEnabled;
};

constexpr int numFactoryPrograms = 3;

// Plain values of the room: pre-delay, decay time, damping high, damping low, diffusion, high-pass,
// low-pass, room level; one row per program.
using ReverbSettings = std::array<float, 8>;
constexpr std::array<Param, 8> reverbSettingParams {
    Param::cabinetReverbPreDelay, Param::cabinetReverbDecayTime, Param::cabinetReverbDampingHigh,
    Param::cabinetReverbDampingLow, Param::cabinetReverbDiffusion, Param::cabinetReverbHighPass,
    Param::cabinetReverbLowPass, Param::cabinetRoomLevelDb
};

const std::array<FactoryProgram, numFactoryPrograms>& factoryPrograms();
const std::array<ReverbSettings, numFactoryPrograms>& factoryProgramReverbSettings();

// Calls set (parameter, plain value) for every value the record applies, in application order; then,
// when reverbRow is given, for its eight values. Left-alone rows are not visited.
void forEachProgramValue (const FactoryProgram& program, const ReverbSettings* reverbRow,
                          const std::function<void (Param, float)>& set);
} // namespace tamborn64
