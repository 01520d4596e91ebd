/*
 * Checks the settings column first as a bare panel on a prepared processor, then inside the
 * call-out box of a windowed editor. The bare-panel tests drive the children directly and read
 * back texts, bounds, pixels, parameter values and the scales collected by the fixture. In the
 * pop-up tests a picked scale takes effect by messages, so they pump the message loop before
 * looking at the result. They also read the preferences file, whose saved scale decides the size a
 * new editor opens at.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/SettingsLookAndFeel.h"
#include "editor/SettingsPanel.h"
#include "MessageLoop.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "processor/Tamborn64AudioProcessor.h"

using namespace tamborn64::ui;
namespace prefs = tamborn64::prefs::UiPreferences;

namespace
{
// Members are destroyed in reverse order of declaration, so the panel, which is built on
// processor->parameters, is gone before the processor.
struct SettingsFixture
{
    SettingsFixture() : processor (testhelpers::makePreparedProcessor (2, 48000.0, 480)) {}

    // Replaces any earlier panel, so references from a previous call are dead afterwards. The
    // callback is attached after construction, and `reported` therefore holds what arrives from
    // then on. No size is set here; the panel brings its own.
    SettingsPanel& open (prefs::UiScale scale = prefs::percent100,
                         juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        panel = std::make_unique<SettingsPanel> (scale, type, processor->parameters);
        panel->onUiScaleChanged = [this] (prefs::UiScale s) { reported.push_back (s); };
        panel->setVisible (true);
        return *panel;
    }
    // findChildWithID looks at direct children and no deeper. The cast makes a child of another
    // type fail in the same way as a missing one.
    template <typename Type>
    Type& byId (const juce::String& id)
    {
        auto* found = dynamic_cast<Type*> (panel->findChildWithID (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    std::unique_ptr<SettingsPanel> panel;
    std::vector<prefs::UiScale> reported;
};
} // namespace

// Pins the order of the children as well as their places: entry i of both tables is child i, so a
// control inserted in the middle shifts the entries after it. 328 is the width of 360 less 16 on
// either side.
TEST (SettingsPanel, ColumnAt360By560)
{
    SettingsFixture f;
    auto& panel = f.open();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 360, 560));
    EXPECT_EQ (panel.getComponentID(), "SettingsPanel");
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_TRUE (panel.getWantsKeyboardFocus());

    // Top to bottom, all 328 pixels wide from x 16; the children in the same order.
    const int tops[] { 16, 40, 66, 110, 132, 158, 202, 226, 278, 302, 326, 362, 414, 436, 458, 478, 502 };
    const int heights[] { 22, 20, 30, 22, 20, 30, 22, 40, 22, 22, 30, 40, 22, 22, 20, 20, 40 };
    // Stops here on a wrong count, since getChildComponent returns null past the end and the loop
    // reads through it.
    ASSERT_EQ (panel.getNumChildComponents(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (panel.getChildComponent (i)->getBounds(), juce::Rectangle<int> (16, tops[i], 328, heights[i])) << i;
    EXPECT_EQ (panel.getChildComponent (2)->getComponentID(), "SettingsStudioButton");
    EXPECT_EQ (panel.getChildComponent (5)->getComponentID(), "SettingsUiScaleBox");
    EXPECT_EQ (panel.getChildComponent (10)->getComponentID(), "SettingsInputSourceBox");

    // Separators at 103, 195, 266 and 402: 0x734A3D2C over the fill 0xFF1B1815 is (48, 40.7, 31.4).
    const auto image = uitest::render (panel);
    for (int y : { 103, 195, 266, 402 })
    {
        // Red as an example: alpha 0x73 is 115 of 255, or 0.451, so 27 + 0.451 x (74 - 27) gives
        // 48.2. The tolerance of 1 leaves room for the renderer's rounding.
        const auto c = image.getPixelAt (100, y);
        EXPECT_NEAR (c.getRed(), 48, 1) << y;
        EXPECT_NEAR (c.getGreen(), 41, 1) << y;
        EXPECT_NEAR (c.getBlue(), 31, 1) << y;
        EXPECT_EQ (image.getPixelAt (100, y + 1), juce::Colour (0xFF1B1815)) << y;
        EXPECT_EQ (image.getPixelAt (10, y), juce::Colour (0xFF1B1815)) << "separators start at x 16";
    }
    EXPECT_EQ (image.getPixelAt (0, 300), juce::Colour (0xFF4A3D2C)) << "the frame";
}

TEST (SettingsPanel, TextsStylesAndAbout)
{
    SettingsFixture f;
    auto& panel = f.open();
    struct Case
    {
        SettingsPanel::Text text;
        const char* content;
        float height;
        juce::uint32 colour;
        bool enabled;
    };
    constexpr juce::uint32 accent = 0xFFD98A3D, cream = 0xFFE4D9BD;
    const Case cases[] {
        { SettingsPanel::studioHeading, "STUDIO", 20, accent, true },
        { SettingsPanel::studioSummary, "Compressors, overdrive, EQ, mic 2", 15, cream, true },
        { SettingsPanel::uiScaleHeading, "UI SCALE", 20, accent, true },
        { SettingsPanel::currentScale, "Editor is shown at 100%", 15, cream, true },
        { SettingsPanel::midiHeading, "MIDI", 20, accent, true },
        { SettingsPanel::midiNote, "MIDI Learn / Controller Setup\nNot available yet", 15, cream, false },
        { SettingsPanel::audioHeading, "AUDIO", 20, accent, true },
        { SettingsPanel::inputSourceHeading, "INPUT SOURCE", 20, accent, true },
        { SettingsPanel::audioNote, "Audio device and buffer settings are controlled by the host.", 15, cream, false },
        { SettingsPanel::aboutHeading, "ABOUT", 20, accent, true },
        { SettingsPanel::productName, "Tamborn 64", 16, cream, true },
        { SettingsPanel::version, "Version 0.1.0   (0x100)", 15, cream, true },
    };
    for (const auto& c : cases)
    {
        const auto& label = panel.getText (c.text);
        EXPECT_EQ (label.getText(), c.content);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.height) << c.content;
        EXPECT_TRUE (label.getFont().isBold()) << c.content;
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (c.colour)) << c.content;
        EXPECT_EQ (label.isEnabled(), c.enabled) << c.content;
        EXPECT_EQ (label.getJustificationType(), juce::Justification::topLeft) << c.content;
    }
    // The shown note breaks over two lines, while its title, which JUCE passes to screen readers,
    // is one sentence without the break.
    EXPECT_EQ (panel.getText (SettingsPanel::midiNote).getTitle(), "MIDI Learn and controller setup, not available yet");
    EXPECT_EQ (panel.getText (SettingsPanel::audioNote).getTitle(), "Audio device and buffer settings are controlled by the host.");
    EXPECT_EQ (SettingsPanel::makeVersionText(), "Version 0.1.0   (0x100)");

    // Every text shows whole: one-line texts fit their width, the notes their lines.
    for (int i = 0; i < SettingsPanel::numTexts; ++i)
    {
        const auto& label = panel.getText ((SettingsPanel::Text) i);
        const auto font = label.getFont();
        juce::StringArray lines;
        lines.addLines (label.getText());
        // The cast drops a part line: 40 pixels at a font height of 15 give 2 lines, 20 pixels
        // give 1.
        const int available = (int) ((float) label.getHeight() / font.getHeight());
        int needed = 0;
        // Explicit breaks count separately, and a line that is too wide wraps: one measuring 400
        // pixels in a 328-pixel label needs ceil (1.22) = 2.
        for (const auto& line : lines)
            needed += (int) std::ceil (font.getStringWidthFloat (line) / (float) label.getWidth());
        EXPECT_GE (available, std::max (needed, 1)) << label.getText();
        EXPECT_FALSE (label.getText().containsIgnoreCase ("juce")) << "no other product named";
    }
}

TEST (SettingsPanel, AudioNoteByWrapper)
{
    using W = juce::AudioProcessor::WrapperType;
    // Standalone is the special case; an undefined wrapper gets the host wording, just as VST3
    // does.
    const std::pair<W, const char*> cases[] {
        { juce::AudioProcessor::wrapperType_Standalone, "Audio device and buffer settings are available from the Standalone Options menu." },
        { juce::AudioProcessor::wrapperType_VST3, "Audio device and buffer settings are controlled by the host." },
        { juce::AudioProcessor::wrapperType_Undefined, "Audio device and buffer settings are controlled by the host." },
    };
    for (auto [type, text] : cases)
    {
        SettingsFixture f;
        auto& panel = f.open (prefs::percent100, type);
        EXPECT_EQ (panel.getText (SettingsPanel::audioNote).getText(), text);
        EXPECT_EQ (panel.getText (SettingsPanel::audioNote).getTitle(), text);
    }
}

// First how the panel shows the scale it was opened with, then what it reports. A pick is passed
// on and not applied here, so the panel's own text stays as it was.
TEST (SettingsPanel, ShownScaleAndOnlyAnotherChoiceIsReported)
{
    struct Case
    {
        prefs::UiScale shown;
        const char* text;
        int comboId;
    };
    // Item ids are the percentages and not the enum values: JUCE keeps id 0 for "nothing
    // selected", and percent75 has the value 0. The last row passes a value outside the four
    // choices and expects the fallback to 100 %.
    const Case cases[] { { prefs::percent75, "Editor is shown at 75%", 75 },
                         { prefs::percent85, "Editor is shown at 85%", 85 },
                         { prefs::percent100, "Editor is shown at 100%", 100 },
                         { prefs::percent125, "Editor is shown at 125%", 125 },
                         { (prefs::UiScale) 7, "Editor is shown at 100%", 100 } };
    for (const auto& c : cases)
    {
        SettingsFixture f;
        auto& panel = f.open (c.shown);
        auto& box = f.byId<juce::ComboBox> ("SettingsUiScaleBox");
        EXPECT_EQ (panel.getText (SettingsPanel::currentScale).getText(), c.text);
        EXPECT_EQ (box.getSelectedId(), c.comboId);
        EXPECT_TRUE (f.reported.empty()) << "opening reports nothing";
    }

    SettingsFixture f;
    f.open (prefs::percent100);
    auto& box = f.byId<juce::ComboBox> ("SettingsUiScaleBox");
    ASSERT_EQ (box.getNumItems(), 4);
    const std::pair<const char*, int> items[] { { "75%", 75 }, { "85%", 85 }, { "100%", 100 }, { "125%", 125 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box.getItemText (i), items[i].first);
        EXPECT_EQ (box.getItemId (i), items[i].second);
    }
    EXPECT_EQ (box.getTitle(), "UI scale");
    EXPECT_EQ (box.getTooltip(), "Interface size. This does not change any audio setting.");

    // sendNotificationSync runs the change handler before returning, so `reported` can be read on
    // the next line without pumping messages.
    box.setSelectedId (100, juce::sendNotificationSync); // the scale in force
    EXPECT_TRUE (f.reported.empty());
    box.setSelectedId (125, juce::sendNotificationSync);
    EXPECT_EQ (f.reported, std::vector<prefs::UiScale> { prefs::percent125 });
    EXPECT_EQ (f.panel->getText (SettingsPanel::currentScale).getText(), "Editor is shown at 100%") << "the owner reopens it";
    box.setSelectedId (75, juce::sendNotificationSync);
    EXPECT_EQ (f.reported, (std::vector<prefs::UiScale> { prefs::percent125, prefs::percent75 }));
}

TEST (SettingsPanel, InputSourceFollowsAndSetsItsParameter)
{
    SettingsFixture f;
    f.open();
    auto& box = f.byId<juce::ComboBox> ("SettingsInputSourceBox");
    ASSERT_EQ (box.getNumItems(), 3);
    const char* texts[] { "Stereo", "Mono Left (Input 1)", "Mono Right (Input 2)" };
    // Ids are the parameter's plain value plus one, as id 0 is taken: value 1, Mono Left, has id
    // 2, and picking id 3 below has to write 2.0.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (box.getItemText (i), texts[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getTitle(), "Input source");
    EXPECT_EQ (box.getSelectedId(), 2) << "the default, Mono Left";

    // Created once the panel is open, so anything sent while the box was being set up is not
    // counted as coming from the pick.
    uitest::ParameterRecorder recorder (*f.processor);
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.processor->getParameterValue ("inputSource"), 2.0f);
    EXPECT_EQ (recorder.changedIds(), juce::StringArray ("inputSource"));

    testhelpers::setPlain (*f.processor, "inputSource", 0.0f);
    EXPECT_EQ (box.getSelectedId(), 1) << "moved from elsewhere while open";
    EXPECT_TRUE (f.reported.empty());
}

TEST (SettingsPanel, OpenStudioCallsItsCallbackAndNothingWithoutOne)
{
    SettingsFixture f;
    auto& panel = f.open();
    auto& button = f.byId<juce::TextButton> ("SettingsStudioButton");
    EXPECT_EQ (button.getButtonText(), "Open Studio");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    const auto centre = button.getBounds().getCentre().toFloat();
    // No callback is assigned yet. Calling an empty std::function throws, so the panel has to
    // check first, and this click must not be held over: the count after the second one is 1.
    uitest::click (panel, centre);
    int calls = 0;
    panel.onOpenStudio = [&calls] { ++calls; };
    uitest::click (panel, centre);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (f.reported.empty());
}

TEST (SettingsPanel, ChildrenInheritItsOwnLookAndFeelUntilItGoes)
{
    SettingsFixture f;
    auto& panel = f.open();
    auto* own = dynamic_cast<SettingsLookAndFeel*> (&panel.getLookAndFeel());
    ASSERT_NE (own, nullptr);
    for (auto* child : panel.getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), own);
    f.panel.reset(); // the look-and-feel is detached before it goes: no dangling use, no assertion
}

// Follows a change of scale from the pick to the saved file and the next editor. The rows form a
// chain, 2 to 0, 0 to 3, 3 to 1, but each builds its own window at its `from` scale and does not
// depend on the row before.
TEST (SettingsPopup, ANewScaleIsSavedClosesThePopupsResizesTheEditorAndOpensTheNextOne)
{
    struct Case
    {
        int from, to;
        const char* comboChoice;
        int comboId, width, height;
        const char* file;
    };
    // Widths and amp-page heights of the editor from the artwork's proportions at each scale.
    const Case cases[] { { 2, 0, "75%", 75, 934, 706, "uiScalePercent = 75\r\n" },
                         { 0, 3, "125%", 125, 1556, 1175, "uiScalePercent = 125\r\n" },
                         { 3, 1, "85%", 85, 1058, 799, "uiScalePercent = 85\r\n" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.comboChoice);
        uitest::WindowedEditor w (c.from);
        auto& editor = *w.editor;
        auto* panel = dynamic_cast<SettingsPanel*> (w.openPopup (2));
        ASSERT_NE (panel, nullptr);
        EXPECT_NE (dynamic_cast<SettingsLookAndFeel*> (&editor.getPopupCallOut (Tamborn64AudioProcessorEditor::Popup::settings)->getLookAndFeel()),
                   nullptr);
        EXPECT_EQ (panel->getDisplayedUiScale(), c.from);
        // The file already holds the starting scale once the editor is up, so the comparison after
        // the pick shows a real change and not a leftover.
        EXPECT_EQ (prefs::getPreferencesFile().loadFileAsString(), "uiScalePercent = " + juce::String (prefs::percentFromUiScale ((prefs::UiScale) c.from)) + "\r\n");

        // As the box's list hands over a pick: the change comes after the box's own handling, and the scale
        // after that, posted.
        auto* box = dynamic_cast<juce::ComboBox*> (panel->findChildWithID ("SettingsUiScaleBox"));
        ASSERT_NE (box, nullptr);
        // Without a notification argument JUCE sends the change asynchronously, so the width below
        // is still the old one. The synchronous form used on the bare panel would run the handler
        // inside this call.
        box->setSelectedId (c.comboId);
        EXPECT_EQ (editor.getWidth(), Tamborn64AudioProcessorEditor::editorWidthForScale ((prefs::UiScale) c.from)) << "not yet";
        ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return editor.getWidth() == c.width; }));
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (editor.getUiScale(), c.to);
        // With the pop-up closed, `panel` and `box` must not be used any more; the test fetches a
        // new panel through openPopup.
        EXPECT_FALSE (editor.isPopupOpen (Tamborn64AudioProcessorEditor::Popup::settings));
        EXPECT_EQ (prefs::getPreferencesFile().loadFileAsString(), c.file);

        // The gear opens settings at the new scale; a new editor opens at the saved one.
        auto* again = dynamic_cast<SettingsPanel*> (w.openPopup (2));
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getText (SettingsPanel::currentScale).getText(), "Editor is shown at " + juce::String (c.comboChoice));
        std::unique_ptr<juce::AudioProcessorEditor> next (w.processor->createEditor());
        EXPECT_EQ (next->getWidth(), c.width);
        EXPECT_EQ (next->getHeight(), c.height);
        // JUCE expects the processor to be told before one of its editors is deleted. `next` is
        // declared after `w`, so it goes while the processor still exists.
        w.processor->editorBeingDeleted (next.get());
    }
}

TEST (SettingsPopup, SnapshotsAt100PercentWithTheScaleListOpen)
{
    uitest::ScopedDisplay display ({ 0, 0, 1920, 1200 }); // pop-up menus need a display, even inside a parent
    uitest::WindowedEditor w (2);
    auto* panel = w.openPopup (2);
    ASSERT_NE (panel, nullptr);
    auto* box = w.editor->getPopupCallOut (Tamborn64AudioProcessorEditor::Popup::settings);
    EXPECT_EQ (box->getWidth(), 360 + 32);
    EXPECT_TRUE (w.editor->getLocalBounds().contains (box->getBounds()));
    EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*w.editor), "popup-settings-100").existsAsFile());

    // The scale list, as the box shows it, inside the editor instead of a desktop window.
    auto* scaleBox = dynamic_cast<juce::ComboBox*> (panel->findChildWithID ("SettingsUiScaleBox"));
    ASSERT_NE (scaleBox, nullptr);
    auto menu = *scaleBox->getRootMenu();
    menu.setLookAndFeel (&scaleBox->getLookAndFeel());
    auto* label = dynamic_cast<juce::Label*> (scaleBox->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The menu becomes a child of the editor, so a higher count tells that it has opened, and a
    // return to this number that it has gone.
    const int children = w.editor->getNumChildComponents();
    // The parent component is what brings the list into the rendered image; in a desktop window of
    // its own it would be missing from the editor's picture.
    menu.showMenuAsync (scaleBox->getLookAndFeel().getOptionsForComboBoxPopupMenu (*scaleBox, *label).withParentComponent (w.editor.get()));
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return w.editor->getNumChildComponents() > children; }));
    EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*w.editor), "popup-settings-100-scale-list").existsAsFile());
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return w.editor->getNumChildComponents() == children; }));
}
