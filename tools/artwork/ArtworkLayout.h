#pragma once

// Every coordinate the artwork must honour, copied from the panels that place controls over it.
// The generator draws the features at these places and the contact sheet outlines them, so a
// change here moves art and check together.

namespace tamborn64::artwork::layout
{
struct Size
{
    int w, h;
};
struct Rect
{
    float x, y, w, h;
    constexpr float cx() const { return x + w * 0.5f; }
    constexpr float cy() const { return y + h * 0.5f; }
    constexpr float right() const { return x + w; }
    constexpr float bottom() const { return y + h; }
};
struct Pt
{
    float x, y;
};

// Pixel sizes; the alpha flag says RGBA (true) or RGB (false).
struct ImageSpec
{
    const char* fileName;
    Size size;
    bool alpha;
};
constexpr ImageSpec images[] = {
    { "TopBar.png", { 1983, 793 }, true },
    { "amp_pedals.png", { 1536, 1024 }, true },
    { "amp_amp.png", { 1503, 1024 }, true },
    { "amp_cabinet.png", { 1536, 1024 }, true },
    { "amp_cha1_top.png", { 1536, 1024 }, false },
    { "amp_cha1_bot.png", { 1536, 1024 }, false },
    { "amp_cha2_top.png", { 1536, 1024 }, false },
    { "amp_cha2_bot.png", { 1536, 1024 }, false },
    { "KNOB.png", { 512, 512 }, true },
    { "SWITCHES.png", { 2170, 725 }, true },
    { "PEDALBOARD_WITHOUTBUTTONS.png", { 1536, 1024 }, false },
    { "CABINET.png", { 2152, 731 }, false },
    { "cabinet-classic-4x12-v30.png", { 720, 464 }, true },
    { "cabinet-vintage-4x12-greenback.png", { 720, 464 }, true },
    { "cabinet-vintage-2x12-alnico.png", { 720, 464 }, true },
    { "cabinet-modern-4x12-v30.png", { 720, 464 }, true },
};

//==============================================================================
// Top bar: TopBar.png pixels. The strip shown by the editor.
namespace topbar
{
    constexpr Rect strip { 21, 331, 1939, 131 };
    constexpr Rect presetBox { 780, 337, 458, 108 };
    constexpr Rect previousPreset { 776, 376, 60, 66 };
    constexpr Rect nextPreset { 1188, 369, 60, 54 };
    constexpr Rect load { 532, 370, 44, 52 };
    constexpr Rect save { 613, 370, 44, 52 };
    constexpr Rect remove { 693, 370, 44, 52 };
    constexpr Rect sliders { 1289, 369, 55, 54 };
    constexpr Rect gear { 1469, 375, 66, 54 };
    constexpr Rect revert { 1377, 369, 55, 54 };
    constexpr Rect rightRail { 1726, 336, 40, 126 };
    constexpr Rect gearGlyph { 1478, 376, 38, 38 };
    constexpr Rect inputMeterArea { 1714, 389, 21, 61 };
    constexpr Rect outputMeterArea { 1826, 389, 21, 61 };
    // Meter rows, top and bottom inclusive; row 0 is the top one and lights first.
    constexpr int meterRows[12][2] = { { 367, 370 }, { 372, 376 }, { 378, 381 }, { 384, 387 },
                                       { 390, 393 }, { 396, 399 }, { 402, 405 }, { 408, 411 },
                                       { 414, 417 }, { 420, 424 }, { 426, 430 }, { 432, 436 } };
    constexpr float inputMeterX = 1685, inputMeterW = 20;
    constexpr float outputMeterX = 1811, outputMeterW = 19;
} // namespace topbar

//==============================================================================
// Amplifier front: reference units of the 1489-wide frame. Header rows 0..736, strip rows 736..1024.
namespace amp
{
    constexpr float referenceWidth = 1489.0f;
    constexpr float headerHeight = 736.0f;
    constexpr float spanLeft = 39.0f, spanRight = 1451.5f; // where every header's calibration points land
    constexpr float stripTop = 736.0f;

    // Header calibration (image pixels of the amplifier's left and right edges), by page 0, 1, 2.
    struct Calibration
    {
        float left, right;
    };
    constexpr Calibration calibration[3] = { { 40.1f, 1487.5f }, { 39.2f, 1454.5f }, { 39.7f, 1487.8f } };
    constexpr const char* headerFiles[3] = { "amp_pedals.png", "amp_amp.png", "amp_cabinet.png" };

    constexpr Rect tabs[3] = { { 244, 612, 298, 122 }, { 577, 612, 337, 122 }, { 930, 612, 353, 122 } };
    constexpr const char* tabCaptions[3] = { "PEDALS", "AMP", "CABINET" };
    constexpr Rect tunerBox { 1102, 309, 168, 68 };
    constexpr Pt tunerPivot { 1313.5f, 342 };
    constexpr float tunerLeverExtentUp = 30, tunerLeverExtentDown = 28, tunerLeverHalfWidth = 19;

    constexpr float knobY = 854;
    constexpr float knobX[6] = { 447.0f, 561.6f, 677.8f, 792.8f, 907.5f, 1024.1f };
    constexpr const char* knobCaptions[6] = { "PRESENCE", "BASS", "MIDDLE", "TREBLE", "MASTER", "DRIVE" };
    constexpr float knobCapDiameter = 68;   // the cap the panel draws
    constexpr float knobControlSide = 84;   // the invisible slider over it
    constexpr float knobStartAngle = 7.0f * 3.14159265f / 6.0f, knobEndAngle = 17.0f * 3.14159265f / 6.0f;

    struct Switch
    {
        float x, y;
        int positions;
        const char* caption;
        const char* low;   // lever down
        const char* mid;   // lever centred
        const char* high;  // lever up (three positions only)
    };
    constexpr Switch switches[3] = { { 170.7f, 853.5f, 2, "FAT", "OFF", "ON", nullptr },
                                     { 248.0f, 853.5f, 2, "BOOST", "OFF", "ON", nullptr },
                                     { 327.7f, 853.5f, 3, "BRIGHT", "OFF", "MED", "FULL" } };
    // The lever drawn at artwork scale 1: 513 x 22/327 units tall around the pivot.
    constexpr float leverHalfHeight = 17.3f, leverHalfWidth = 11.3f;

    constexpr Pt jacks[4] = { { 1163.5f, 811.5f }, { 1163.5f, 881 }, { 1287.5f, 811.5f }, { 1287.5f, 881 } };
    constexpr float jackButtonSide = 56;
    constexpr const char* inputFiles[4] = { "amp_cha1_top.png", "amp_cha1_bot.png", "amp_cha2_top.png", "amp_cha2_bot.png" };

    // The knob sprite: KNOB.png pixels.
    constexpr Rect knobRegion { 83, 91, 345, 348 };
} // namespace amp

//==============================================================================
// Lever frames of SWITCHES.png (pixels); frame index = position (0 down, 1 centre, 2 up).
namespace switches
{
    constexpr float columnLeft[3] = { 1448, 724, 0 };
    constexpr float pivotX[3] = { 334.5f, 359, 381 };
    constexpr float pivotY = 349;
    constexpr float frameUp = 257, frameHeight = 513, frameHalfWidth = 168, columnWidth = 724;
} // namespace switches

//==============================================================================
// Pedalboard: pixels of the photograph, with the board's keystone.
namespace board
{
    constexpr float rectifiedWidth = 1488.0354f;
    constexpr float rectifiedLeft = 21.90944f;
    constexpr float topRow = 212, bottomRow = 748;
    constexpr float leftEdge (float y) { return 27.82f - 0.02788f * y; }
    constexpr float rightEdge (float y) { return 1505.62f + 0.0204f * y; }
    // Photo point -> rectified column (the generator draws in rectified space, then warps it).
    constexpr float toRectifiedX (float x, float y)
    {
        return (x - leftEdge (y)) * rectifiedWidth / (rightEdge (y) - leftEdge (y)) + rectifiedLeft;
    }
    constexpr float toPhotoX (float xr, float y)
    {
        return leftEdge (y) + (xr - rectifiedLeft) * (rightEdge (y) - leftEdge (y)) / rectifiedWidth;
    }

    struct Knob
    {
        float x, y, diameter;
        const char* caption;
    };
    constexpr Knob knobs[9] = {
        { 160, 373, 75, "AMOUNT" },                                        // phaserAmount
        { 379, 360, 44, "MANUAL" }, { 435, 360, 44, "WIDTH" },             // flangerManualMs, flangerDepth
        { 488, 360, 44, "SPEED" }, { 545, 360, 44, "REGEN" },              // flangerRateHz, flangerFeedback
        { 999, 350, 47, "SUSTAIN" }, { 1118, 350, 47, "DELAY" },           // echoFeedback, echoTimeMs
        { 1058, 420, 47, "MIX" },                                          // echoMix
        { 1350, 440, 100, "SUPPLY" },                                      // ampVoltagePercent
    };
    constexpr float knobStartAngle = 1.2f * 3.14159265f, knobEndAngle = 2.8f * 3.14159265f;

    constexpr float faderX[6] = { 685, 718, 749, 781, 813, 845 };
    constexpr const char* faderCaptions[6] = { "100", "250", "630", "1.6K", "4K", "8K" };
    constexpr float faderWidth = 16;
    constexpr float faderZeroRow = 436.4f, faderRowsPerDb = 3.5f, faderRangeDb = 18;

    struct FootSwitch
    {
        float x, y, diameter, lampX, lampY, lampSize;
    };
    constexpr FootSwitch footSwitches[5] = { { 141, 605, 40, 165, 313, 9 }, { 449, 605, 40, 461, 313, 9 },
                                             { 749, 607, 40, 764, 313, 9 }, { 1058, 607, 40, 1059, 313, 9 },
                                             { 1367, 610, 40, 1352, 313, 9 } };

    // Enclosures, rectified columns and photo rows (the generator's own choice, around the controls).
    struct Pedal
    {
        float left, right, top, bottom;
        const char* name;
    };
    constexpr Pedal pedals[5] = { { 52, 276, 262, 690, "PHASER" },
                                  { 322, 604, 262, 690, "FLANGER" },
                                  { 640, 890, 262, 690, "SIX BAND EQ" },
                                  { 934, 1184, 262, 690, "ECHO" },
                                  { 1224, 1480, 262, 690, "VARIAC" } };
} // namespace board

//==============================================================================
// Cabinet page: the 1485 x 504 unit space stretched over CABINET.png.
namespace cabinet
{
    constexpr float unitsWide = 1485, unitsHigh = 504;
    struct Dial
    {
        Pt centre;
        float radius;
        Rect value;
    };
    constexpr Dial dials[3] = { { { 127.5f, 258 }, 62, { 72.5f, 347.1f, 108.3f, 31.7f } },
                                { { 972.6f, 340 }, 51, { 933, 396.1f, 84.9f, 33.8f } },
                                { { 1104, 340 }, 51, { 1060.6f, 399.5f, 84.9f, 30.4f } } };
    constexpr Rect micBoxes[4] = { { 922.6f, 176, 104.2f, 35.9f }, { 922.6f, 247.7f, 104.2f, 35.2f },
                                   { 1052.3f, 176, 103.5f, 35.9f }, { 1052.3f, 247.7f, 103.5f, 35.2f } };
    constexpr float reverbRowX = 1326.3f, reverbRowW = 115.6f, reverbRowH = 32;
    constexpr float reverbRowY[7] = { 139.4f, 176.0f, 212.5f, 249.8f, 286.4f, 364.3f, 400.9f };
    constexpr const char* reverbCaptions[7] = { "PRE-DELAY", "DECAY TIME", "DAMPING HIGH", "DAMPING LOW",
                                                "DIFFUSION", "HIGH-PASS", "LOW-PASS" };
    constexpr Rect modelBox { 645.9f, 183.6f, 213.9f, 38.6f };
    constexpr Rect previousArrow { 263, 256, 44, 46 };
    constexpr Rect nextArrow { 570, 256, 44, 46 };
    constexpr Rect roomBox { 1326.3f, 118.5f, 115.6f, 17 };
    constexpr Rect closeCross { 1392, 8, 51, 52 };
    constexpr Rect photoWindow { 269.6f, 162, 337.8f, 240 };
    constexpr float photoWindowCorner = 8;
    constexpr float photoWidthFactor[4] = { 1, 1, 0.66f, 1 };
} // namespace cabinet

//==============================================================================
// Cabinet photos: the surround must stay at brightness 22 or less so the loader crops to the cabinet.
namespace photos
{
    constexpr int width = 720, height = 464;
    constexpr int maxSurroundBrightness = 22;
    constexpr const char* files[4] = { "cabinet-classic-4x12-v30.png", "cabinet-vintage-4x12-greenback.png",
                                       "cabinet-vintage-2x12-alnico.png", "cabinet-modern-4x12-v30.png" };
} // namespace photos
} // namespace tamborn64::artwork::layout
