/*
 * Hands out the embedded PNG artwork as references to images held in function-local statics. The
 * first call that reaches a static decodes it through JUCE's image cache, and later calls return
 * the same object without decoding. C++ initialises such statics once even when threads race, so
 * no lock is needed. Callers own nothing and can keep a reference until the statics are destroyed
 * at process exit.
 */
#include "editor/ArtworkImages.h"

#include "ArtworkData.h"

#include <array>

namespace tamborn64::ui
{
namespace
{
    // Data that cannot be decoded yields an invalid image. The statics below hold on to the
    // result, so it survives when the cache drops images it finds unused.
    juce::Image decode (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
} // namespace

const juce::Image& getTopBarArtwork()
{
    static const juce::Image image = decode (BinaryData::TopBar_png, BinaryData::TopBar_pngSize);
    return image;
}

const juce::Image& getAmpHeaderArtwork (Page page)
{
    struct Headers
    {
        juce::Image pedals = decode (BinaryData::amp_pedals_png, BinaryData::amp_pedals_pngSize);
        juce::Image amp = decode (BinaryData::amp_amp_png, BinaryData::amp_amp_pngSize);
        juce::Image cabinet = decode (BinaryData::amp_cabinet_png, BinaryData::amp_cabinet_pngSize);
    };
    // The three pages share one static, so the first request for any page decodes all of them and
    // later page changes cost no decoding.
    static const Headers headers;
    switch (page)
    {
        case Page::pedalboard: return headers.pedals;
        case Page::cabinet:    return headers.cabinet;
        case Page::amp:
        default:               return headers.amp;
    }
}

const juce::Image& getAmpArtworkForInput (AmpInput input)
{
    // Each variant is decoded only when its jack is first shown.
    switch (input)
    {
        // The braces give each case its own static called image; in one shared scope the four
        // declarations would clash.
        case AmpInput::channel1Top:
        {
            static const juce::Image image = decode (BinaryData::amp_cha1_top_png, BinaryData::amp_cha1_top_pngSize);
            return image;
        }
        case AmpInput::channel1Bottom:
        {
            static const juce::Image image = decode (BinaryData::amp_cha1_bot_png, BinaryData::amp_cha1_bot_pngSize);
            return image;
        }
        case AmpInput::channel2Top:
        {
            static const juce::Image image = decode (BinaryData::amp_cha2_top_png, BinaryData::amp_cha2_top_pngSize);
            return image;
        }
        case AmpInput::channel2Bottom:
        default:
        {
            static const juce::Image image = decode (BinaryData::amp_cha2_bot_png, BinaryData::amp_cha2_bot_pngSize);
            return image;
        }
    }
}

const juce::Image& getKnobArtwork()
{
    static const juce::Image image = decode (BinaryData::KNOB_png, BinaryData::KNOB_pngSize);
    return image;
}

const juce::Image& getSwitchesArtwork()
{
    static const juce::Image image = decode (BinaryData::SWITCHES_png, BinaryData::SWITCHES_pngSize);
    return image;
}

const juce::Image& getPedalboardArtwork()
{
    static const juce::Image image = decode (BinaryData::PEDALBOARD_WITHOUTBUTTONS_png, BinaryData::PEDALBOARD_WITHOUTBUTTONS_pngSize);
    return image;
}

const juce::Image& getCabinetArtwork()
{
    static const juce::Image image = decode (BinaryData::CABINET_png, BinaryData::CABINET_pngSize);
    return image;
}

const juce::Image& getCabinetPhoto (int index)
{
    // The position in this list is the index callers pass, so reordering it changes which photo is
    // shown. All four are decoded on the first call, whatever the index.
    static const std::array<juce::Image, 4> photos {
        decode (BinaryData::cabinetclassic4x12v30_png, BinaryData::cabinetclassic4x12v30_pngSize),
        decode (BinaryData::cabinetvintage4x12greenback_png, BinaryData::cabinetvintage4x12greenback_pngSize),
        decode (BinaryData::cabinetvintage2x12alnico_png, BinaryData::cabinetvintage2x12alnico_pngSize),
        decode (BinaryData::cabinetmodern4x12v30_png, BinaryData::cabinetmodern4x12v30_pngSize),
    };
    // A static, because the function returns a reference and a temporary would be gone by then.
    static const juce::Image none;
    // The cast lets one comparison reject negative values too: -1 becomes a huge unsigned number.
    if ((unsigned int) index < photos.size())
        return photos[(size_t) index];
    return none;
}
} // namespace tamborn64::ui
