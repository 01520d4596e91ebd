/*
 * Drives the cabinet page the way a user would: it clicks, drags and presses keys at points in the
 * panel, then reads back the processor's parameters, the panel's state and rendered pixels. Most
 * tests build their own prepared processor and panel; others go through the whole editor or put
 * the panel in a headless window. Hard-coded points hold at a panel width of 1245, so tests at
 * other widths use derived sizes. Cabinet photos come from a background loader through the message
 * loop, so tests that need them must run that loop first.
 */
#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "TestHelpers.h"
#include "UiTestHelpers.h"
#include "editor/ArtworkImages.h"
#include "editor/Tamborn64AudioProcessorEditor.h"
#include "panels/CabinetPanel.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <climits>
#include <cmath>
#include <sys/stat.h>

using namespace tamborn64::ui;
using testhelpers::setPlain;

namespace
{
// The points and rectangles written as numbers below fit this width alone. A change here means
// working out each of them again.
constexpr int pageWidth = 1245;

// Row rectangles at 1245 (x 1087, 92 x 25), worked out from the art's 1485-unit table.
constexpr int rowTops[7] { 111, 140, 169, 199, 228, 290, 319 };
// Left edge plus half the width, top plus half the height: row 0 gives (1133, 123.5) and row 6
// gives (1133, 331.5). The index isn't checked, so it must lie in 0..6.
juce::Point<float> rowCentre (int row) { return { 1087.0f + 46.0f, (float) rowTops[row] + 12.5f }; }

// These centres are written as left or top plus half the size, so they can be held against the
// rectangles in ControlsSitOnTheirArtworkAt1245: 766 + 83 / 2 = 807.5 and 140 + 29 / 2 = 154.5.
const juce::Point<float> micBox1Centre { 766.0f + 41.5f, 140.0f + 14.5f };
const juce::Point<float> previousArrowCentre { 242.0f + 17.5f, 204.0f + 18.5f };
const juce::Point<float> nextArrowCentre { 486.0f + 17.5f, 204.0f + 18.5f };
const juce::Point<float> closeCrossCentre { 1140.0f + 20.5f, 6.0f + 20.5f };
const juce::Point<float> levelTitleArea { 130.0f, 60.0f }; // bare artwork above the level dial

// What a plug-in host's wrapper puts on its window: a plain component around the editor. Being asked to
// close counts instead of asserting, so a test sees that nobody asked.
struct HostWindow : uitest::HeadlessWindow
{
    using uitest::HeadlessWindow::HeadlessWindow;
    // Counts and does nothing else, so the window stays open and a test can go on to check that it
    // is still on the desktop with the editor inside.
    void userTriedToCloseWindow() override { ++closeRequests; }
    int closeRequests = 0;
};

// A processor as the wrappers make it, prepared, with its cabinet page laid out at a width.
struct CabinetPage
{
    // The processor is made in the initialiser list because the panel is built on a reference to
    // it. The height follows from the width, and the panel is shown explicitly because a JUCE
    // component starts out invisible.
    explicit CabinetPage (int width = pageWidth) : processor (testhelpers::makePreparedProcessor (2, 48000.0, 256))
    {
        panel = std::make_unique<CabinetPanel> (*processor);
        panel->setBounds (0, 0, width, CabinetPanel::getPreferredHeight (width));
        panel->setVisible (true);
    }

    // The panel refers to the processor, so it has to go first. Member order gives the same
    // result, as the panel is declared last; the reset keeps that true if the members are ever
    // reordered.
    ~CabinetPage() { panel.reset(); }

    // The value is in the parameter's own units and not normalised to 0..1: the fourth cabinet
    // model reads as 3.0f.
    float plain (const char* id) const { return processor->getParameterValue (id); }

    std::unique_ptr<Tamborn64AudioProcessor> processor;
    std::unique_ptr<CabinetPanel> panel;
};

// The crop worked out pixel by pixel: the box of the pixels brighter than 22 (0.299 R + 0.587 G + 0.114 B
// in single precision, truncated; transparent pixels count as black), then at most 512 on the longer side.
juce::Point<int> expectedPhotoSize (const juce::Image& photo)
{
    // Start values that any bright pixel replaces. maxX still at -1 after the loops means that no
    // pixel passed the threshold.
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int y = 0; y < photo.getHeight(); ++y)
        for (int x = 0; x < photo.getWidth(); ++x)
        {
            const auto c = photo.getPixelAt (x, y);
            if (photo.hasAlphaChannel() && c.getAlpha() == 0)
                continue;
            // Truncation matters at the threshold: 22.9 becomes 22 and still counts as background,
            // while 23.0 counts as cabinet.
            const int brightness = (int) (0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue());
            if (brightness > 22)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
        }
    // The whole photo is the answer when nothing is bright, so a dark picture is kept and not
    // cropped to nothing.
    int w = photo.getWidth(), h = photo.getHeight();
    if (maxX >= 0)
    {
        // Both ends belong to the box, hence the + 1: bright columns 149 to 578 make a width of
        // 430.
        w = maxX - minX + 1;
        h = maxY - minY + 1;
    }
    const int longer = std::max (w, h);
    // Integer division rounds down: a 1000 x 100 crop becomes 512 x 51, as 100 * 512 / 1000 is
    // 51.2. The lower limit of 1 keeps a very thin crop from losing a side: 1000 x 1 would
    // otherwise give a height of 0.
    if (longer > 512)
        return { std::max (1, w * 512 / longer), std::max (1, h * 512 / longer) };
    return { w, h };
}

// Builds a photo whose crop is known in advance: the box is grey 128, well above the threshold of
// 22, on a background below it. An empty rectangle paints nothing and leaves the image dark all
// over.
juce::Image imageWithBrightBox (int w, int h, juce::Rectangle<int> bright)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF101010)); // brightness 16: background
    g.setColour (juce::Colour (0xFF808080));
    g.fillRect (bright);
    return image;
}

// Exact comparison without tolerance, meant for two renders of the same size. JUCE returns
// transparent black for a point outside an image, so such points compare as equal.
bool samePixel (const juce::Image& a, const juce::Image& b, int x, int y)
{
    return a.getPixelAt (x, y) == b.getPixelAt (x, y);
}

// The columns and rows, inside an area, where two renders differ.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! samePixel (a, b, x, y))
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
    // Two equal renders give an empty rectangle. Otherwise both edges count: differences in
    // columns 10 to 12 make a width of 3.
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Null when no pop-up is open, which the tests also use as the question whether one is. It hands
// back one box only, so countBoxes is needed to notice a second.
CabinetPanel::ReverbValueCallOutBox* openBox (CabinetPanel& panel)
{
    return uitest::findChild<CabinetPanel::ReverbValueCallOutBox> (panel);
}

int countBoxes (juce::Component& root)
{
    // Walks the whole tree below the root, so a box left behind at any depth is counted. The root
    // itself is not.
    int n = 0;
    for (auto* child : root.getChildren())
        n += (dynamic_cast<CabinetPanel::ReverbValueCallOutBox*> (child) != nullptr ? 1 : 0) + countBoxes (*child);
    return n;
}

// The page's own slider at a point, under whatever takes the clicks there.
juce::Slider* sliderUnder (CabinetPanel& panel, juce::Point<float> point)
{
    // Compares bounds and does no hit test, because each reverb row has a button over its slider
    // and a hit test would return the button. Only direct children are looked at, so a slider
    // nested deeper in the page is not taken for a row's.
    for (auto* child : panel.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            if (slider->getBounds().toFloat().contains (point))
                return slider;
    return nullptr;
}

juce::Label* irLabel (CabinetPanel& panel)
{
    // Found by hit test at (327, 413), so the result is null if another kind of component covers
    // that point. Callers check for null before they use it.
    return dynamic_cast<juce::Label*> (uitest::componentAt (panel, { 200.0f + 127.0f, 406.0f + 7.0f }));
}

juce::TextButton* stripButton (CabinetPanel& panel, bool reset)
{
    // The centres of the two strip buttons at width 1245, (73.5, 412.5) for loading and (153,
    // 412.5) for RESET. As the button is found by hit test, one that was covered or moved away
    // would come back as null.
    const juce::Point<float> load { 37.0f + 36.5f, 404.0f + 8.5f }, resetAt { 115.0f + 38.0f, 404.0f + 8.5f };
    return dynamic_cast<juce::TextButton*> (uitest::componentAt (panel, reset ? resetAt : load));
}

juce::AudioBuffer<float> decayingImpulse()
{
    // A mono response of 512 samples, about 10.7 ms at 48 kHz. The sign alternates while the level
    // falls: sample 0 is 0.8, sample 1 about -0.49, sample 100 about 0.11, and the end is close to
    // silence.
    juce::AudioBuffer<float> ir (1, 512);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, (i % 2 == 0 ? 0.8f : -0.5f) * std::exp (-0.02f * (float) i));
    return ir;
}
} // namespace

//==============================================================================
TEST (CabinetPanel, ControlsSitOnTheirArtworkAt1245)
{
    enum class Kind { knob, combo, row, button };
    struct Case
    {
        const char* what;
        Kind kind;
        // In panel coordinates. The centre of this rectangle is also where the test looks for the
        // control.
        juce::Rectangle<int> bounds;
        const char* detail; // parameter ID of a row, text of a button
    };
    // Worked out from the 1485-unit art table: s = 1245 / 1489, art from 39 s, one unit 1412.5 s / 1485.
    const Case cases[] {
        { "cabinet level", Kind::knob, { 82, 153, 104, 104 }, nullptr },
        { "mic 1 level", Kind::knob, { 764, 228, 85, 85 }, nullptr },
        { "mic 2 level", Kind::knob, { 868, 228, 85, 85 }, nullptr },
        { "model box", Kind::combo, { 546, 146, 170, 31 }, nullptr },
        { "mic 1 type", Kind::combo, { 766, 140, 83, 29 }, nullptr },
        { "mic 2 position", Kind::combo, { 870, 197, 82, 28 }, nullptr },
        { "room box", Kind::combo, { 1087, 94, 92, 14 }, nullptr },
        { "pre-delay", Kind::row, { 1087, 111, 92, 25 }, "cabinetReverbPreDelay" },
        { "decay", Kind::row, { 1087, 140, 92, 25 }, "cabinetReverbDecayTime" },
        { "damping high", Kind::row, { 1087, 169, 92, 25 }, "cabinetReverbDampingHigh" },
        { "damping low", Kind::row, { 1087, 199, 92, 25 }, "cabinetReverbDampingLow" },
        { "diffusion", Kind::row, { 1087, 228, 92, 25 }, "cabinetReverbDiffusion" },
        { "high-pass", Kind::row, { 1087, 290, 92, 25 }, "cabinetReverbHighPass" },
        { "low-pass", Kind::row, { 1087, 319, 92, 25 }, "cabinetReverbLowPass" },
        { "previous arrow", Kind::button, { 242, 204, 35, 37 }, "" },
        { "next arrow", Kind::button, { 486, 204, 35, 37 }, "" },
        { "close cross", Kind::button, { 1140, 6, 41, 41 }, "" },
        { "load", Kind::button, { 37, 404, 73, 17 }, "LOAD IR..." },
        { "reset", Kind::button, { 115, 404, 76, 17 }, "RESET" },
    };

    CabinetPage page;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A hit test at the expected centre shows more than a search by name would: the control
        // must be there and also be the topmost component that takes clicks.
        auto* hit = uitest::componentAt (*page.panel, c.bounds.toFloat().getCentre());
        juce::Component* control = nullptr;
        switch (c.kind)
        {
            case Kind::knob:
            {
                auto* slider = dynamic_cast<juce::Slider*> (hit);
                ASSERT_NE (slider, nullptr);
                EXPECT_TRUE (slider->isRotary());
                control = slider;
                break;
            }
            case Kind::combo:
                // A JUCE combo box keeps its text in a child label, so the component hit may be
                // that child; the box that owns it is the one to measure.
                control = uitest::ownerOf<juce::ComboBox> (hit);
                break;
            case Kind::row: // the button lies over the row's slider, so a click never reaches the slider
            case Kind::button:
            {
                auto* button = dynamic_cast<juce::TextButton*> (hit);
                ASSERT_NE (button, nullptr);
                // A row's button is known by its component ID and by its name, which is the
                // parameter ID. The other buttons are known by their text, which is empty for the
                // arrows and the cross as they are part of the artwork.
                if (c.kind == Kind::row)
                    EXPECT_EQ (button->getComponentID() + " " + button->getName(), juce::String ("reverbValueRow ") + c.detail);
                else
                    EXPECT_EQ (button->getButtonText(), c.detail);
                control = button;
                break;
            }
        }
        ASSERT_NE (control, nullptr);
        // The control has to be a direct child of the panel: getBounds is relative to the parent,
        // and only then can it be compared with the table.
        EXPECT_EQ (control->getParentComponent(), page.panel.get());
        EXPECT_EQ (control->getBounds(), c.bounds);
    }
}

TEST (CabinetPanel, PreferredHeightIsTheArtAndItsStripAndTheEditorUsesIt)
{
    struct Case
    {
        // Worked for 1245: one unit is 1245 / 1489 * 1412.5 / 1485 = 0.7953 px, and 504 + 34 units
        // make 427.9, rounded to 428. Width 0 has to give height 0.
        int width, height;
    };
    // The art is 1412.5 / 1489 of the width, 504 of 1485 units high, with a strip of 34 of 504 units below.
    constexpr Case cases[] { { 934, 321 }, { 1058, 364 }, { 1245, 428 }, { 1489, 512 }, { 1556, 535 }, { 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (CabinetPanel::getPreferredHeight (c.width), c.height) << c.width;

    // Indexed by the same scale number that EditorFixture takes, so index 2 is the 1245 wide
    // editor used elsewhere in these tests.
    constexpr int heightByScale[4] { 321, 364, 428, 535 }; // the editor widths 934, 1058, 1245, 1556
    for (int scale = 0; scale < 4; ++scale)
    {
        SCOPED_TRACE (scale);
        uitest::EditorFixture f (scale);
        f.editor->setPage (Page::cabinet);
        auto* panel = uitest::findChild<CabinetPanel> (*f.editor);
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_EQ (panel->getHeight(), heightByScale[scale]);
        // The page must end exactly at the editor's lower edge. A different rounding of the height
        // in the editor and in the panel would leave a gap or cut off a line here.
        EXPECT_EQ (panel->getBottom(), f.editor->getHeight());
    }

    // At width 0 every control is empty.
    CabinetPage page;
    // The page was laid out at 1245 before, so this also shows that going to zero clears the old
    // bounds and doesn't leave controls where they were.
    page.panel->setSize (0, 0);
    for (auto* child : page.panel->getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getName();
}

TEST (CabinetPanel, FormatsReverbValuesAsTheRowsShowThem)
{
    struct Case
    {
        // 0 is milliseconds, 1 seconds, 2 frequency and 3 per cent.
        int kind;
        float value;
        const char* text;
    };
    // The values sit on the rounding edges. Halves go to the even number, so 2.5 ms reads 2 and
    // 3.5 ms reads 4. The switch to kHz looks at the value before rounding: 999.6 stays "1000 Hz"
    // while 1000 is "1 kHz". A kHz value is rounded to one decimal and a zero decimal is dropped,
    // so 1950 becomes 2.0 and reads "2 kHz"; seconds keep theirs, as in "6.0 s".
    const Case cases[] {
        { 0, 12.0f, "12 ms" },       { 0, 2.5f, "2 ms" },        { 0, 3.5f, "4 ms" },       { 0, 199.6f, "200 ms" },
        { 1, 2.5f, "2.5 s" },        { 1, 0.3f, "0.3 s" },       { 1, 6.0f, "6.0 s" },
        { 2, 850.0f, "850 Hz" },     { 2, 999.6f, "1000 Hz" },   { 2, 1000.0f, "1 kHz" },   { 2, 1040.0f, "1 kHz" },
        { 2, 1060.0f, "1.1 kHz" },   { 2, 1950.0f, "2 kHz" },    { 2, 4000.0f, "4 kHz" },   { 2, 4500.0f, "4.5 kHz" },
        { 2, 12500.0f, "12.5 kHz" }, { 2, 18000.0f, "18 kHz" },  { 2, 20.0f, "20 Hz" },
        { 3, 40.0f, "40%" },         { 3, 75.5f, "76%" },        { 3, 0.0f, "0%" },
        { 9, 850.0f, "850 Hz" },     { -1, 4500.0f, "4.5 kHz" }, // any other kind reads as frequency
    };
    for (const auto& c : cases)
        EXPECT_EQ (CabinetPanel::formatReverbValue (c.kind, c.value), c.text) << c.kind << " " << c.value;

    const char* captions[] { "PRE-DELAY", "DECAY TIME", "DAMPING HIGH", "DAMPING LOW", "DIFFUSION", "HIGH-PASS", "LOW-PASS" };
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ (CabinetPanel::getReverbRowCaption (row), captions[row]);
    // A row outside 0..6 gets an empty caption and no out-of-range read. This matters because -1
    // is also the value for "no pop-up open".
    EXPECT_EQ (CabinetPanel::getReverbRowCaption (-1), "");
    EXPECT_EQ (CabinetPanel::getReverbRowCaption (7), "");
}

TEST (CabinetPanel, ArrowsStepTheModelAndWrapBothWays)
{
    struct Case
    {
        int from;
        bool next;
        int to;
    };
    // With four models, going back from 0 lands on 3 and going on from 3 lands on 0. The other
    // cases are plain steps.
    constexpr Case cases[] { { 0, false, 3 }, { 3, true, 0 }, { 1, true, 2 }, { 2, false, 1 }, { 3, false, 2 } };
    // The literal is split after \x97 because a hex escape takes in every hex digit that follows:
    // joined to the text, it would swallow the 12 as well.
    const char* names[] { "Classic 4x12 V30", "Vintage 4\xc3\x97" "12 \xe2\x80\x94 Greenbacks", "Vintage 2x12 Alnico",
                          "Modern 4x12 V30" };

    CabinetPage page;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.next ? " next" : " previous"));
        // The model is set from the processor's side, and the panel has to follow before the arrow
        // is clicked, since the step starts from what the box shows.
        setPlain (*page.processor, "cabinetModelIndex", (float) c.from);
        EXPECT_EQ (page.panel->getCabinetIndex(), c.from);
        // Made after the starting model is set, so that only the click's own change is recorded.
        uitest::ParameterRecorder recorder (*page.processor);
        uitest::click (*page.panel, c.next ? nextArrowCentre : previousArrowCentre);
        EXPECT_EQ (page.plain ("cabinetModelIndex"), (float) c.to);
        EXPECT_EQ (page.panel->getCabinetIndex(), c.to);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray ("cabinetModelIndex"));
        auto* box = uitest::ownerOf<juce::ComboBox> (uitest::componentAt (*page.panel, { 631.0f, 161.5f }));
        ASSERT_NE (box, nullptr);
        // The names hold characters beyond ASCII, so they must be handed to juce::String
        // explicitly as UTF-8; its plain char constructor expects ASCII.
        EXPECT_EQ (box->getText(), juce::String (juce::CharPointer_UTF8 (names[c.to])));
    }

    // Without a selection the model counts as the first.
    auto* box = uitest::ownerOf<juce::ComboBox> (uitest::componentAt (*page.panel, { 631.0f, 161.5f }));
    // Id 0 is JUCE's "nothing selected", and without a notification the parameter keeps the 2 from
    // the last case. A step back then has to give 3, counted from the first model; counted from
    // the parameter it would give 1.
    box->setSelectedId (0, juce::dontSendNotification);
    page.panel->stepCabinetModel (-1);
    EXPECT_EQ (page.plain ("cabinetModelIndex"), 3.0f);
}

TEST (CabinetPanel, LevelKnobsAndBoxesPlayTheirParameters)
{
    CabinetPage page;
    struct KnobCase
    {
        const char* id;
        juce::Point<float> centre;
    };
    const KnobCase knobs[] { { "cabinetLevelDb", { 134.0f, 205.0f } },
                             { "cabinetMic1LevelDb", { 806.5f, 270.5f } },
                             { "cabinetMic2LevelDb", { 910.5f, 270.5f } } };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        // Starting at 0 dB leaves room above, so the upward drag can't be swallowed by the end of
        // the range.
        setPlain (*page.processor, k.id, 0.0f);
        uitest::ParameterRecorder recorder (*page.processor);
        // 60 px upwards. Only the direction and a minimum of 0.5 dB are checked, so the knob's
        // sensitivity can change without breaking this.
        uitest::drag (*page.panel, k.centre, k.centre.translated (0.0f, -60.0f));
        EXPECT_GT (page.plain (k.id), 0.5f);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (k.id));
        // One begin and one end for the whole drag, however many values it passes through: that is
        // what lets a host take it as a single edit.
        EXPECT_EQ (recorder.gestureBegins[k.id], 1);
        EXPECT_EQ (recorder.gestureEnds[k.id], 1);
    }

    struct BoxCase
    {
        const char* id;
        juce::Point<float> centre;
        int index;
    };
    // Each index has to differ from what the box shows at that moment, because a JUCE combo box
    // sends nothing when its current item is chosen again. A changed default may therefore call
    // for another index here.
    const BoxCase boxes[] { { "cabinetMic1Choice", micBox1Centre, 2 },
                            { "cabinetMic1Pos", { 807.5f, 211.0f }, 2 },
                            { "cabinetMic2Choice", { 911.0f, 154.5f }, 2 },
                            { "cabinetMic2Pos", { 911.0f, 211.0f }, 0 },
                            { "cabinetModelIndex", { 631.0f, 161.5f }, 2 },
                            { "cabinetRoomChoice", { 1133.0f, 101.0f }, 3 } };
    for (const auto& b : boxes)
    {
        SCOPED_TRACE (b.id);
        auto* box = uitest::ownerOf<juce::ComboBox> (uitest::componentAt (*page.panel, b.centre));
        ASSERT_NE (box, nullptr);
        uitest::ParameterRecorder recorder (*page.processor);
        // The synchronous notification writes the parameter before this call returns. An
        // asynchronous one would need the message loop, and the next line would still read the old
        // value.
        box->setSelectedItemIndex (b.index, juce::sendNotificationSync); // what choosing in its menu does
        EXPECT_EQ (page.plain (b.id), (float) b.index);
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (b.id));
    }
    EXPECT_EQ (page.panel->getCabinetIndex(), 2);
}

//==============================================================================
TEST (CabinetPanel, RowClicksOpenAndClosePopupsAsTheyShould)
{
    CabinetPage page;
    auto& panel = *page.panel;
    // Declared after the page, so the window goes first and never holds a panel that has been
    // destroyed. The keyboard steps and the isShowing check need a window around the panel.
    HostWindow window (panel);
    ASSERT_TRUE (panel.isShowing());

    enum class Action { click, escape };
    struct Step
    {
        const char* what;
        Action action;
        juce::Point<float> at;
        int openRow; // afterwards; -1 for none
    };
    // Row 6's box sits left of its row at (747, 267, 340, 128): its top margin, outside the bubble, lies over
    // the mic 1 level knob, and its right margin holds the arrow.
    const juce::Point<float> marginOverKnob { 800.0f, 270.0f }, arrowCorner { 1082.0f, 323.0f }, popupCaption { 787.0f, 292.0f };
    // One continuous walk: each step starts from the state the previous one left, so the order
    // matters. The box has a margin of 20 around the 300 x 88 pop-up, which puts the pop-up at
    // (767, 287) for row 6. A click at y 270 is therefore in the top margin, one at x 1082 in the
    // right margin, and (787, 292) lies 20 and 5 px inside the pop-up.
    const Step steps[] {
        { "open damping high", Action::click, rowCentre (2), 2 },
        { "the same row again closes it", Action::click, rowCentre (2), -1 },
        { "open damping high again", Action::click, rowCentre (2), 2 },
        { "another row takes over", Action::click, rowCentre (5), 5 },
        { "a microphone box closes it", Action::click, micBox1Centre, -1 },
        { "open low-pass", Action::click, rowCentre (6), 6 },
        { "the box's margin over a knob keeps it", Action::click, marginOverKnob, 6 },
        { "the arrow's corner keeps it", Action::click, arrowCorner, 6 },
        { "the pop-up's caption keeps it", Action::click, popupCaption, 6 },
        { "bare artwork closes it", Action::click, levelTitleArea, -1 },
        { "open damping low", Action::click, rowCentre (3), 3 },
        { "Escape closes it", Action::escape, {}, -1 },
    };

    // Listens through the whole walk, so that a single stray change in any step shows at the end.
    uitest::ParameterRecorder recorder (*page.processor);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.action == Action::click)
        {
            // Looked up before the click, since the click may close the box or put another in its
            // place.
            if (auto* box = openBox (panel))
            {
                // The margin points lie outside the bubble that JUCE's own box would take clicks in.
                const auto local = box->getLocalPoint (&panel, step.at).roundToInt();
                // The qualified call goes past the page's own override to JUCE's version, which
                // refuses this point. That proves the step tests the override; otherwise the click
                // could fall through to the knob. Comparing floats with == works because both
                // points are copies of one constant.
                if (step.at == marginOverKnob)
                    EXPECT_FALSE (box->juce::CallOutBox::hitTest (local.x, local.y));
            }
            window.click (step.at);
        }
        else
        {
            // True means the page used the key, so Escape goes no further while a pop-up is open.
            EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
        }

        EXPECT_EQ (panel.getReverbPopupRow(), step.openRow);
        // The row number alone wouldn't show an old box left in the tree when another row takes
        // over.
        EXPECT_EQ (countBoxes (panel), step.openRow >= 0 ? 1 : 0);
        if (step.openRow >= 0)
        {
            auto* popup = uitest::findChild<CabinetPanel::ReverbValuePopupPanel> (panel);
            ASSERT_NE (popup, nullptr);
            EXPECT_EQ (popup->getComponentID(), "ReverbValuePopupPanel");
            EXPECT_EQ (popup->getWidth(), 300);
            EXPECT_EQ (popup->getHeight(), 88);
            auto* box = openBox (panel);
            // The box's bounds are relative to its parent, which need not be the panel, so they
            // are converted before being compared with the rows.
            const auto boxBounds = panel.getLocalArea (box->getParentComponent(), box->getBounds());
            EXPECT_LE (boxBounds.getRight(), 1087) << "the box lies left of the rows";
            EXPECT_TRUE (boxBounds.getVerticalRange().contains ((int) rowCentre (step.openRow).y));
        }
    }
    // Nothing under the box's margins was touched, and the rows' sliders were never dragged.
    EXPECT_TRUE (recorder.changes.empty());
    // Checked apart from the changes, because pressing a slider can begin a gesture without moving
    // its value.
    EXPECT_TRUE (recorder.gestureBegins.empty());
    EXPECT_FALSE (window.key (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing open, Escape is not ours";
}

TEST (CabinetPanel, OpenRowAndFocusedRowAreOutlined)
{
    CabinetPage page;
    auto& panel = *page.panel;
    HostWindow window (panel);
    // The outline's top edge over row 3 (199 - 1 for the grown rectangle), away from the row's text.
    const int x = 1095, y = 198;

    // The reference for the three comparisons below, rendered before any click has opened a row or
    // moved the focus.
    const auto plain = uitest::render (panel);
    window.click (rowCentre (3));
    ASSERT_EQ (panel.getReverbPopupRow(), 3);
    EXPECT_FALSE (samePixel (plain, uitest::render (panel), x, y)) << "open";

    // Closing leaves the focus on the row, so the outline has two causes, an open pop-up and the
    // focus. The steps take them away one at a time to test each.
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (panel.getReverbPopupRow(), -1);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_EQ (focused->getName(), "cabinetReverbDampingLow");
    EXPECT_FALSE (samePixel (plain, uitest::render (panel), x, y)) << "closed, focus still on the row";

    window.click (micBox1Centre); // the box takes the focus
    // Here the pixel must equal the reference again, so the outline is really removed once neither
    // cause is left.
    EXPECT_TRUE (samePixel (plain, uitest::render (panel), x, y)) << "focus elsewhere";
}

TEST (CabinetPanel, PopupShowsCaptionValueAndRangeAndPlaysTheParameter)
{
    struct Case
    {
        int row;
        const char* id;
        float value;
        const char* minText;
        const char* valueText;
        const char* maxText;
    };
    // Ranges of the reverb parameters: pre-delay 0..200 ms, decay 0.3..6 s, damping 700..18000 and 50..500 Hz,
    // diffusion 0..100 %, high-pass 20..1200 Hz, low-pass 2000..12000 Hz.
    const Case cases[] {
        { 0, "cabinetReverbPreDelay", 80.0f, "0 ms", "80 ms", "200 ms" },
        { 1, "cabinetReverbDecayTime", 2.5f, "0.3 s", "2.5 s", "6.0 s" },
        { 2, "cabinetReverbDampingHigh", 6000.0f, "700 Hz", "6 kHz", "18 kHz" },
        { 3, "cabinetReverbDampingLow", 120.0f, "50 Hz", "120 Hz", "500 Hz" },
        { 4, "cabinetReverbDiffusion", 75.0f, "0%", "75%", "100%" },
        { 5, "cabinetReverbHighPass", 100.0f, "20 Hz", "100 Hz", "1.2 kHz" },
        { 6, "cabinetReverbLowPass", 5000.0f, "2 kHz", "5 kHz", "12 kHz" },
    };

    CabinetPage page;
    auto& panel = *page.panel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Set before the pop-up opens, so its first text has to come from the parameter's current
        // value.
        setPlain (*page.processor, c.id, c.value);
        uitest::click (panel, rowCentre (c.row));
        auto* popup = uitest::findChild<CabinetPanel::ReverbValuePopupPanel> (panel);
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getMinText(), c.minText);
        EXPECT_EQ (popup->getValueText(), c.valueText);
        EXPECT_EQ (popup->getMaxText(), c.maxText);

        // Dragging the pop-up's slider to its right end is one gesture on the row's parameter; the row follows.
        uitest::ParameterRecorder recorder (*page.processor);
        auto& slider = popup->getSlider();
        // The drag is sent through the panel, so the slider's centre is converted into panel
        // coordinates first.
        const auto from = panel.getLocalPoint (&slider, slider.getLocalBounds().getCentre().toFloat());
        // The slider is 284 px wide at this size, so 400 px from its centre goes well beyond the
        // end and the value must stop at the maximum.
        uitest::drag (panel, from, from.translated (400.0f, 0.0f));
        EXPECT_EQ (recorder.changedIds(), juce::StringArray (c.id));
        EXPECT_EQ (recorder.gestureBegins[c.id], 1);
        EXPECT_EQ (recorder.gestureEnds[c.id], 1);
        EXPECT_EQ (popup->getValueText(), c.maxText);
        // The row's own slider lies under a button and is never touched here. That it reaches its
        // maximum shows that it follows the parameter.
        auto* rowSlider = sliderUnder (panel, rowCentre (c.row));
        ASSERT_NE (rowSlider, nullptr);
        EXPECT_EQ (rowSlider->getValue(), rowSlider->getMaximum());
        // Each case starts with no pop-up, so that the search in the next one can only find the
        // pop-up of its own row.
        panel.closeReverbPopup();
    }
}

TEST (CabinetPanel, PopupLayoutFollowsTheArtworkUnit)
{
    struct Case
    {
        int width;
        // For 1245 the margin is 10 * 0.795 = 7.95: the areas start at x 8 and are 300 - 2 * 7.95
        // = 284 wide. From below, the value line ends one margin above the lower edge (61 + 19 =
        // 80 of 88) and the slider ends where the value line starts (35 + 26 = 61). The minimum of
        // 6 takes effect once u falls under 0.6.
        juce::Rectangle<int> title, slider, value;
    };
    // Margin c = max(10 u, 6): u = 0.951 at 1489 and 0.795 at 1245.
    const Case cases[] {
        { 1489, { 10, 4, 281, 21 }, { 10, 33, 281, 26 }, { 10, 59, 281, 19 } },
        { 1245, { 8, 3, 284, 21 }, { 8, 35, 284, 26 }, { 8, 61, 284, 19 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        CabinetPage page (c.width);
        page.panel->showReverbPopup (1);
        auto* popup = uitest::findChild<CabinetPanel::ReverbValuePopupPanel> (*page.panel);
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getTitleArea(), c.title);
        EXPECT_EQ (popup->getSliderArea(), c.slider);
        EXPECT_EQ (popup->getValueArea(), c.value);
        // The area reported and the place where the slider component really sits must agree.
        EXPECT_EQ (popup->getSlider().getBounds(), c.slider);
        // The whole pop-up takes clicks, also where its texts are.
        EXPECT_TRUE (popup->hitTest (0, 0));
        EXPECT_TRUE (popup->hitTest (299, 87));
        // The pop-up is 300 wide, so 299 is its last column and 300 the first one outside.
        EXPECT_FALSE (popup->hitTest (300, 10));
    }
}

TEST (CabinetPanel, ResizingOrANewScaleClosesThePopup)
{
    CabinetPage page;
    page.panel->showReverbPopup (4);
    ASSERT_EQ (page.panel->getReverbPopupRow(), 4);
    // The box was placed beside a row of the old layout. After a resize the rows are elsewhere, so
    // it is closed and not moved along.
    page.panel->setSize (1489, CabinetPanel::getPreferredHeight (1489));
    EXPECT_EQ (page.panel->getReverbPopupRow(), -1);
    EXPECT_EQ (countBoxes (*page.panel), 0);

    page.panel->showReverbPopup (7); // no such row
    page.panel->showReverbPopup (-1);
    EXPECT_EQ (page.panel->getReverbPopupRow(), -1);

    // The same rule through the editor: a new scale resizes the page, and 1245 * 1.25 gives the
    // 1556 checked at the end.
    uitest::EditorFixture f (2);
    f.editor->setPage (Page::cabinet);
    auto* panel = uitest::findChild<CabinetPanel> (*f.editor);
    ASSERT_NE (panel, nullptr);
    panel->showReverbPopup (0);
    ASSERT_EQ (panel->getReverbPopupRow(), 0);
    f.editor->setUiScale (tamborn64::prefs::UiPreferences::UiScale::percent125);
    EXPECT_EQ (panel->getReverbPopupRow(), -1);
    EXPECT_EQ (countBoxes (*panel), 0);
    EXPECT_EQ (f.editor->getWidth(), 1556);
}

//==============================================================================
TEST (CabinetPanel, AllFourPhotosArriveCroppedToTheirCabinets)
{
    CabinetPage page;
    // Deliveries go through the message loop, so none has arrived before it runs.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (page.panel->hasPhoto (i));

    // The loader works in the background but hands over on the message thread, so waiting without
    // running messages would never see a photo.
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return page.panel->hasAllPhotos(); }));
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto photo = page.panel->getPhoto (i);
        // The expected size is computed here from the source photo by a separate implementation,
        // so replacing the artwork needs no new numbers.
        const auto expected = expectedPhotoSize (getCabinetPhoto (i));
        EXPECT_EQ (photo.getWidth(), expected.x);
        EXPECT_EQ (photo.getHeight(), expected.y);
        EXPECT_LT (photo.getWidth(), getCabinetPhoto (i).getWidth()) << "cropped to the cabinet";
    }
    // Having all photos and the loader having ended are two different states: the last photo can
    // arrive just before the loader finishes, so this has to wait as well.
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return ! page.panel->isLoadingPhotos(); })) << "the loader ends";
}

TEST (CabinetPanel, PhotosAreCroppedToTheCabinetAndLimitedTo512)
{
    struct Case
    {
        const char* what;
        int w, h;
        juce::Rectangle<int> bright;
        int expectedW, expectedH;
    };
    // The first crop is under 512 and keeps its size. The second and third are scaled by their
    // longer side: 2000 x 1000 to 512 x 256, and 1000 x 100 to 512 x 51. The last has no bright
    // pixel and keeps its full 40 x 30.
    const Case cases[] {
        { "cabinet inside a 720 x 464 photo", 720, 464, { 149, 32, 430, 413 }, 430, 413 },
        { "bright all over, too large", 2000, 1000, { 0, 0, 2000, 1000 }, 512, 256 },
        { "a wide crop above the limit", 1200, 300, { 100, 100, 1000, 100 }, 512, 51 },
        { "nothing bright", 40, 30, {}, 40, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto prepared = CabinetPanel::prepareCabinetPhoto (imageWithBrightBox (c.w, c.h, c.bright));
        EXPECT_EQ (prepared.getWidth(), c.expectedW);
        EXPECT_EQ (prepared.getHeight(), c.expectedH);
    }
    // The second argument is asked whether to stop. An invalid image tells a stopped run from a
    // dark photo, which comes back whole.
    const auto stopped = CabinetPanel::prepareCabinetPhoto (imageWithBrightBox (720, 464, { 149, 32, 430, 413 }), [] { return true; });
    EXPECT_FALSE (stopped.isValid()) << "a loader told to stop gets nothing";
}

TEST (CabinetPanel, PhotoIsFittedIntoItsWindowAndTheTwoByTwelveIsNarrower)
{
    struct Case
    {
        int model;
        float widthFactor;
    };
    // Model 2 is the 2x12 and may use only 0.66 of the window's width. Model 0 stands for the full
    // width.
    constexpr Case cases[] { { 0, 1.0f }, { 2, 0.66f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        CabinetPage page;
        setPlain (*page.processor, "cabinetModelIndex", (float) c.model);
        // Taken before any message runs, so the photo is certain to be absent. The difference to
        // the later render is then the photo alone.
        const auto empty = uitest::render (*page.panel);
        ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return page.panel->hasAllPhotos(); }));
        const auto shown = uitest::render (*page.panel);

        // The window is (269.6, 162, 337.8, 240) units; at 1245 one unit is 0.79531 px and the art starts at 32.609.
        const float u = 0.7953104f, left = 32.60913f;
        const juce::Rectangle<float> window (left + 269.6f * u, 162.0f * u, 337.8f * u, 240.0f * u);
        const auto photo = page.panel->getPhoto (c.model);
        // In pixels the window is about 268.7 x 190.9, and the 2x12 gets 177.3 of that width. A
        // 430 x 413 photo has an aspect of 1.04: in the full box (1.41) the height limits it,
        // giving 198.7 x 190.9; in the narrow box (0.93) the width does, giving 177.3 x 170.3.
        const float boxW = window.getWidth() * c.widthFactor, boxH = window.getHeight();
        const float aspect = (float) photo.getWidth() / (float) photo.getHeight();
        const float w = aspect > boxW / boxH ? boxW : aspect * boxH;
        const float h = aspect > boxW / boxH ? boxW / aspect : boxH;

        // Searched 2 px beyond the window, so that a photo drawn over its edge is seen and not cut
        // off by the search itself.
        const auto drawn = differingArea (empty, shown, window.getSmallestIntegerContainer().expanded (2));
        // The tolerance allows for soft or dark edge pixels, which may be too close to the
        // background to count as a difference.
        EXPECT_NEAR ((float) drawn.getWidth(), w, 2.0f);
        EXPECT_NEAR ((float) drawn.getHeight(), h, 2.0f);
        EXPECT_NEAR (drawn.toFloat().getCentreX(), window.getCentreX(), 1.5f);
        EXPECT_NEAR (drawn.toFloat().getCentreY(), window.getCentreY(), 1.5f);
        EXPECT_TRUE (window.expanded (1.0f).contains (drawn.toFloat())) << "the photo stays in its window";
    }
}

TEST (CabinetPanel, PageBuiltAndDestroyed200TimesWhileItsLoaderIsBusy)
{
    // One processor serves all the pages and is declared before them, so it outlives each one.
    auto processor = testhelpers::makePreparedProcessor (2, 48000.0, 256);
    int busyAtDestruction = 0;
    for (int i = 0; i < 200; ++i)
    {
        auto panel = std::make_unique<CabinetPanel> (*processor);
        panel->setBounds (0, 0, pageWidth, 428);
        // True for i = 49, 99, 149 and 199. These four runs cover the other case: the loader is
        // done, but its photos still wait in the message queue.
        if (i % 50 == 49)
        {
            // Let this one post all its photos (the message loop does not run meanwhile), then go before
            // they are delivered.
            EXPECT_TRUE (testhelpers::waitUntil ([&] { return ! panel->isLoadingPhotos(); })) << "the loader ends";
        }
        busyAtDestruction += panel->isLoadingPhotos() ? 1 : 0;
        // The page goes while its loader may still be working, so its destructor has to end the
        // loader before the members it uses are gone.
        panel.reset();
        // Photos posted before the page went are delivered to nobody.
        ASSERT_TRUE (testhelpers::runPostedMessages());
    }
    // Without this the test could pass for nothing: if every loader had ended in time, no page
    // would have been destroyed during loading.
    EXPECT_GT (busyAtDestruction, 0);

    // A page that stays still gets all four.
    CabinetPanel survivor (*processor);
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return survivor.hasAllPhotos(); }));
}

//==============================================================================
TEST (CabinetPanel, LoadIrResetAndRefusedFilesKeepLabelAndProcessorInStep)
{
    testhelpers::TemporaryHome home;
    const auto folder = home.folder();
    // The extra full stop is on purpose: the label has to drop only the last extension and show
    // "Studio Cab.v2".
    const auto wav = folder.getChildFile ("Studio Cab.v2.wav");
    ASSERT_TRUE (testhelpers::writeWav (wav, decayingImpulse(), 48000.0, 24));
    const auto directory = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto fifo = folder.getChildFile ("pipe.wav");
    // Opening a pipe for reading blocks until someone writes to it, so a loader that simply opened
    // this file would hang the test. It has to be refused by its file type.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("this is not a cabinet"));
    // All but the last carry a .wav name, so the ending alone can't decide: a directory, a pipe,
    // plain text, a missing file and an empty File.
    const juce::File refused[] { directory, fifo, text, folder.getChildFile ("missing.wav"), juce::File() };

    CabinetPage page;
    auto& panel = *page.panel;
    auto& processor = *page.processor;
    auto* label = irLabel (panel);
    auto* reset = stripButton (panel, true);
    ASSERT_NE (label, nullptr);
    ASSERT_NE (reset, nullptr);
    ASSERT_EQ (stripButton (panel, false)->getButtonText(), "LOAD IR...");

    struct Expected
    {
        juce::String label;
        bool resetEnabled, builtIn;
        juce::String path;
    };
    // Compares label, button and processor in one go, so no call can change one and leave the
    // others behind. The path of the loaded response must be empty while the built-in one plays.
    const auto expectState = [&] (const Expected& e)
    {
        EXPECT_EQ (label->getText(), e.label);
        EXPECT_EQ (reset->isEnabled(), e.resetEnabled);
        EXPECT_EQ (processor.isUsingBuiltInCabinetResponse(), e.builtIn);
        EXPECT_EQ (processor.getLoadedCabinetImpulseResponsePath(), e.builtIn ? juce::String() : e.path);
        EXPECT_EQ (processor.getCabinetImpulseResponsePath(), e.path);
    };
    const Expected builtIn { "Built-in 4x12 response", false, true, {} };
    const Expected user { "Studio Cab.v2", true, false, wav.getFullPathName() };

    expectState (builtIn);
    // Every refusal is tried in both states, here with the built-in response and below with a file
    // playing. In each, the state from before must remain.
    for (const auto& file : refused)
    {
        SCOPED_TRACE ("refused while built-in: " + file.getFullPathName());
        panel.loadImpulseResponseFile (file);
        expectState (builtIn);
    }

    panel.loadImpulseResponseFile (wav);
    expectState (user);
    for (const auto& file : refused)
    {
        SCOPED_TRACE ("refused while a file plays: " + file.getFullPathName());
        panel.loadImpulseResponseFile (file);
        expectState (user);
    }

    // RESET, clicked where it is drawn.
    uitest::click (panel, reset->getBounds().toFloat().getCentre());
    expectState (builtIn);

    // A page built later shows what the processor plays.
    panel.loadImpulseResponseFile (wav);
    // Lives beside the first page on the same processor. It has had no load call of its own, so
    // its label and button can only come from the processor's state.
    CabinetPanel later (processor);
    later.setBounds (0, 0, pageWidth, 428);
    later.setVisible (true);
    ASSERT_NE (irLabel (later), nullptr);
    EXPECT_EQ (irLabel (later)->getText(), "Studio Cab.v2");
    EXPECT_TRUE (stripButton (later, true)->isEnabled());
}

TEST (CabinetPanel, BeforePreparationLoadOnlyRecordsThePath)
{
    testhelpers::TemporaryHome home;
    const auto wav = home.folder().getChildFile ("Early.wav");
    ASSERT_TRUE (testhelpers::writeWav (wav, decayingImpulse(), 48000.0, 24));
    // Made directly and never prepared, unlike the processor in CabinetPage. Loading then stores
    // the path but no response is playing yet, so the label must still name the built-in one.
    Tamborn64AudioProcessor processor;
    CabinetPanel panel (processor);
    panel.setBounds (0, 0, pageWidth, 428);
    panel.setVisible (true);
    panel.loadImpulseResponseFile (wav);
    EXPECT_EQ (processor.getCabinetImpulseResponsePath(), wav.getFullPathName());
    ASSERT_NE (irLabel (panel), nullptr);
    EXPECT_EQ (irLabel (panel)->getText(), "Built-in 4x12 response");
}

TEST (CabinetPanel, LabelShowsTheFileNameWithoutItsLastExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] {
        { "/home/player/IRs/Studio Cab.v2.wav", "Studio Cab.v2" },
        { "/home/player/IRs/plain.wav", "plain" },
        { "/home/player/IRs/no extension", "no extension" },
        { "/home/player/IRs/.wav", ".wav" },            // a full stop at the start is part of the name
        { "cab.name.wav", "cab.name" },                 // no folder at all
        { "/home/player/IRs.d/cab", "cab" },            // a full stop in a folder is not an extension
#if JUCE_WINDOWS
        { "C:\\IRs\\back\\slash.wav", "slash" },
#else
        { "/home/player/IRs/back\\slash.wav", "back\\slash" }, // a backslash is a name character here
#endif
    };
    // Works on the text of the path alone, so none of these files has to exist.
    for (const auto& c : cases)
        EXPECT_EQ (CabinetPanel::getIrDisplayName (c.path), c.name) << c.path;
}

TEST (CabinetPanel, CloseCrossClosesTheStandaloneWindowOnly)
{
    uitest::EditorFixture f (2);
    auto& editor = *f.editor;
    editor.setPage (Page::cabinet);
    auto* panel = uitest::findChild<CabinetPanel> (editor);
    ASSERT_NE (panel, nullptr);
    // The cross is known in panel coordinates but the clicks go to the editor, so the point is
    // converted once here.
    const auto cross = editor.getLocalPoint (panel, closeCrossCentre);
    ASSERT_EQ (uitest::componentAt (editor, cross)->getParentComponent(), panel);

    // Not in a window: nothing to close.
    uitest::click (editor, cross);

    {
        // In a plug-in host the window belongs to the host.
        HostWindow host (editor);
        // The point is passed on in editor coordinates, which relies on the editor sitting at the
        // origin of this window. The standalone window below converts it first.
        host.click (cross);
        EXPECT_EQ (host.closeRequests, 0);
        EXPECT_TRUE (host.isOnDesktop());
        // The editor must still be in its window after the click: the cross may neither close a
        // host's window nor take the editor out of it. The block then ends this window before the
        // next one takes the editor.
        EXPECT_EQ (editor.getParentComponent(), &host);
    }
    {
        uitest::StandaloneWindow window (editor);
        window.click (window.getLocalPoint (&editor, cross));
        EXPECT_EQ (window.closeRequests, 1);
    }
}

TEST (CabinetPanel, SnapshotsAt100Percent)
{
    testhelpers::TemporaryHome irFolder;
    const auto wav = irFolder.folder().getChildFile ("Greenback 4x12 SM57.wav");
    ASSERT_TRUE (testhelpers::writeWav (wav, decayingImpulse(), 48000.0, 24));

    uitest::EditorFixture f (2);
    // Needed for the file loaded below: on an unprepared processor only its path would be
    // recorded, and the second picture would still show the built-in label.
    f.processor->prepareToPlay (48000.0, 256);
    f.editor->setPage (Page::cabinet);
    auto* panel = uitest::findChild<CabinetPanel> (*f.editor);
    ASSERT_NE (panel, nullptr);
    // Without the wait the pictures could be taken before the cabinet photo has arrived.
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return panel->hasAllPhotos(); }));
    EXPECT_EQ (f.editor->getBounds().getBottomRight(), (juce::Point<int> (1245, 1127)));

    // Only the writing of the file is checked; the pictures are for looking at and aren't
    // compared. They build on each other: the second adds the loaded file, and the third adds the
    // open pop-up while that file is still loaded.
    EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*f.editor), "cabinet-100-builtin").existsAsFile());
    panel->loadImpulseResponseFile (wav);
    EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*f.editor), "cabinet-100-user-ir").existsAsFile());
    uitest::click (*panel, rowCentre (4));
    ASSERT_EQ (panel->getReverbPopupRow(), 4);
    EXPECT_TRUE (uitest::writeSnapshot (uitest::render (*f.editor), "cabinet-100-reverb-popup").existsAsFile());
}
