// The plug-in's editor opened through JUCE's VST3 hosting in a real window, as a host opens it, while
// audio runs on another thread. Needs an X display: CTest runs this program through with-display.sh.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../MessageLoop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
// Xlib's default handler ends the process on the first protocol error, which a bare X server with no
// window manager raises for requests a desktop would serve.
const bool xErrorsIgnored = []
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    return true;
}();

juce::File bundleFolder()
{
    return juce::File (TAMBORN64_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// The pixel the X server shows at a screen position, read through a connection of our own.
juce::Colour screenPixel (juce::Point<int> at)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Colour colour;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap))
    {
        const auto p = XGetPixel (image, 0, 0);
        colour = juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return colour;
}

// A private HOME, so that the editor opens at the default scale and nothing of the user's is touched.
struct PrivateHome
{
    PrivateHome()
    {
        if (const char* h = std::getenv ("HOME"))
            previous = h;
        folder = juce::File::createTempFile ("tamborn64-host-home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~PrivateHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    juce::String previous;
    juce::File folder;
};
} // namespace

TEST (HostEditor, OpensAndClosesTwentyTimesInAWindowWhileAudioRuns)
{
    ASSERT_TRUE (xErrorsIgnored);
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display; ctest runs this through tests/with-display.sh";
    PrivateHome home;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundleFolder().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running.load())
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / 48000.0)
                buffer.setSample (0, i, 0.2f * (float) std::sin (phase)), buffer.setSample (1, i, buffer.getSample (0, i));
            instance->processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const int desktopComponentsBefore = juce::Desktop::getInstance().getNumComponents();
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<juce::DocumentWindow> ("Tamborn 64 host test", juce::Colours::darkgrey, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);

        // The plug-in's view asks for its size once it is attached: 1245 x 940 at the default scale.
        EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return editor->getWidth() == 1245 && editor->getHeight() == 940; }))
            << editor->getWidth() << " x " << editor->getHeight();
        if (round == 0 || round == 19)
        {
            // The amplifier's front is on screen: the tuner's window and the knob strip's brushed gold.
            const auto origin = editor->getScreenPosition();
            const auto s = 1245.0f / 1489.0f;
            const juce::Point<int> tunerBox (origin.x + (int) (1110.0f * s), origin.y + 84 + (int) (370.0f * s));
            const juce::Point<int> strip (origin.x + (int) (700.0f * s), origin.y + 699 + (int) (30.0f * s));
            EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return screenPixel (tunerBox) == juce::Colour (0xFF0A1012); }))
                << screenPixel (tunerBox).toDisplayString (false);
            EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { const auto c = screenPixel (strip); return c.getRed() > 150 && c.getRed() > c.getBlue() + 40; }))
                << screenPixel (strip).toDisplayString (false);
        }

        window->clearContentComponent();
        window.reset();
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore);

    const int before = blocks.load();
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return blocks.load() > before + 10; })) << "audio stopped";
    running = false;
    audio.join();
    instance->releaseResources();
}
