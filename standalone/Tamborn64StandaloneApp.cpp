// The standalone program's application: the framework's standalone window and plug-in holder, with the
// settings file kept in the per-user "Tamborn 64" folder beside the presets and UI preferences.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/UserFolder.h"

namespace tamborn64
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        const auto options = standaloneSettingsOptions();
        adoptPreviousSettings (options.getDefaultFile());
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts>());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // The settings file is written through a temporary file beside it, so its folder must exist. An older
    // settings file from where the framework's shell kept it is copied once, never moved or changed; a file
    // the framework's parser must not see is set aside before it reads it.
    static void adoptPreviousSettings (const juce::File& settingsFile)
    {
        settingsFile.getParentDirectory().createDirectory();
        const auto previous = previousStandaloneSettingsFile();
        if (! settingsFile.exists() && previous != settingsFile && isRegularFile (previous))
            previous.copyFileTo (settingsFile);
        setAsideUnreadableSettingsFile (settingsFile);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace tamborn64

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tamborn64::StandaloneApp();
}
