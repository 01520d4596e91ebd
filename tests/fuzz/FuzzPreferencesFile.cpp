// Any bytes as the preferences file: it reads as one of the four scales, and a scale saved over it reads
// back as that scale.
#include "FuzzSupport.h"

#include "processor/UiPreferences.h"
#include "processor/UserFolder.h"

using fuzzsupport::check;
namespace prefs = tamborn64::prefs::UiPreferences;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::initialise();
    static const bool folderMade = prefs::getSettingsFolder().createDirectory().wasOk();
    check (folderMade, "the settings folder cannot be made");

    check (tamborn64::replaceFileAtomically (prefs::getPreferencesFile(), data, size), "the file cannot be written"); // empty too
    const auto scale = prefs::loadUiScale();
    check (scale >= prefs::percent75 && scale <= prefs::percent125, "a scale out of range");

    const auto saved = (prefs::UiScale) (size % 4);
    check (prefs::saveUiScale (saved) && prefs::loadUiScale() == saved, "a saved scale reads back as another");
    return 0;
}
