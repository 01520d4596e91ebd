/*
 * Tests the drawing of the two pop-up look-and-feels, mostly by painting a single element onto a
 * transparent image and reading its pixels back. paintWith prepares the image, inkBounds measures
 * where something was drawn, countPixels looks for an exact colour, and expectNear allows for
 * rounding where colours are blended. The first tests cover the switch and the sliders of
 * GlobalControlsLookAndFeel, two in the middle run the same checks over both looks, and the last
 * ones cover the buttons, menu and combo box of SettingsLookAndFeel. Expected values depend on
 * half-pixel positions, so a small shift in the drawing code shows up here.
 */
#include <gtest/gtest.h>

#include "UiTestHelpers.h"
#include "editor/GlobalControlsLookAndFeel.h"
#include "editor/SettingsLookAndFeel.h"

using namespace tamborn64::ui;

namespace
{
// The smallest rectangle holding every pixel that is not fully transparent; empty for a blank image.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The first inked pixel replaces the empty rectangle and later ones widen it. Ink at (3, 4)
    // and (6, 5) gives x 3, y 4, width 4, height 2. Faint antialiased pixels count as well, so a
    // shape's outer half pixels are part of the result.
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    // Alpha has to match too, so antialiased edges and translucent fills are not counted.
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

// Channels within a tolerance, for colours that come out of blends and gradients.
void expectNear (juce::Colour actual, juce::uint32 expected, int tolerance, const char* what)
{
    // Alpha is compared along with the three colour channels, which lets the same helper check
    // translucent drawing on an empty image.
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getAlpha(), e.getAlpha(), tolerance) << what;
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance) << what;
}

template <typename Draw>
juce::Image paintWith (int width, int height, Draw&& draw)
{
    // The last argument clears the image to transparent. Untouched pixels therefore have alpha 0,
    // which inkBounds and the checks for missing backgrounds depend on.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

constexpr juce::uint32 thumbFill = 0xFF2B2723;
} // namespace

// The box side is the smallest of 20, the width less 1 and the height less 1, and the spare height
// is shared equally. At 12 x 40 that gives 11 at y (40 - 11) / 2 = 14.5; with the outline's half
// pixel the ink runs from 14 to 26, which is 12 rows. One pixel of width or height leaves a side
// of 0, and nothing is drawn.
TEST (PopupLookAndFeels, ToggleBoxIsAtMost20SquareAtTheLeftCentredVertically)
{
    GlobalControlsLookAndFeel laf;
    struct Case
    {
        int width, height;
        juce::Rectangle<int> ink; // the box with its outline's half pixel on every side
    };
    const Case cases[] {
        { 308, 28, { 0, 3, 21, 22 } }, // s 20 at (0.5, 4)
        { 300, 10, { 0, 0, 10, 10 } }, // s 9 at (0.5, 0.5)
        { 12, 40, { 0, 14, 12, 12 } }, // s 11 at (0.5, 14.5)
        { 40, 1, {} },                 // nothing visible below one pixel
        { 1, 40, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // On and off must cover the same area: the tick lies inside the box and adds nothing to
        // its extent.
        for (bool on : { false, true })
        {
            juce::ToggleButton toggle ("Noise Gate");
            toggle.setLookAndFeel (&laf);
            toggle.setBounds (0, 0, c.width, c.height);
            toggle.setToggleState (on, juce::dontSendNotification);
            const auto image = paintWith (c.width, c.height, [&] (juce::Graphics& g) {
                laf.drawToggleButton (g, toggle, false, false);
            });
            EXPECT_EQ (inkBounds (image), c.ink) << "on " << on << "; the caption is not drawn";
            // The toggle lets go of the look before either is destroyed; JUCE asserts when a
            // look-and-feel dies while a component still refers to it.
            toggle.setLookAndFeel (nullptr);
        }
    }
}

// Calls the drawing method directly with the hover and press flags, so no mouse has to be
// simulated and the toggle supplies just its size and state.
TEST (PopupLookAndFeels, ToggleColoursByStateHoverAndPress)
{
    GlobalControlsLookAndFeel laf;
    juce::ToggleButton toggle;
    toggle.setBounds (0, 0, 100, 28);
    struct Case
    {
        bool on, highlighted, down;
        juce::uint32 atBoxEdge; // a pixel inside the box, outside the tick
        juce::uint32 atCentre;
    };
    // Brightened as the framework does: 255 - (255 - c) / (1 + amount), each channel truncated.
    const Case cases[] {
        { false, false, false, 0xFF2E2822, 0xFF2E2822 },
        { false, true, false, 0xFF413B36, 0xFF413B36 }, // brighter by 0.1
        { false, false, true, 0xFF4D4843, 0xFF4D4843 }, // brighter by 0.18
        { false, true, true, 0xFF4D4843, 0xFF4D4843 },  // press wins over hover
        { true, false, false, 0xFF4A3620, 0xFFD98A3D },
    };
    for (const auto& c : cases)
    {
        toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintWith (100, 28, [&] (juce::Graphics& g) { laf.drawToggleButton (g, toggle, c.highlighted, c.down); });
        // Box (0.5, 4, 20, 20); the tick is inset by 5.6 on every side.
        EXPECT_EQ (image.getPixelAt (3, 14), juce::Colour (c.atBoxEdge)) << c.on << c.highlighted << c.down;
        // The tick covers x 6.1 to 14.9 and y 9.6 to 18.4, so (10, 14) lies well inside it and (3,
        // 14) to its left. When the switch is off there is no tick and both pixels show the same
        // fill.
        EXPECT_EQ (image.getPixelAt (10, 14), juce::Colour (c.atCentre)) << c.on << c.highlighted << c.down;
    }
}

// Three conditions must hold together for dimming: the exact component ID, the horizontal style
// and the flag. The ID with an added X shows that a matching beginning is not enough, and the
// vertical case that the style counts.
TEST (PopupLookAndFeels, OnlyTheGateThresholdSliderIsDimmedAndLosesItsThumb)
{
    GlobalControlsLookAndFeel laf;
    struct Case
    {
        const char* componentId;
        juce::Slider::SliderStyle style;
        bool flag;
        bool thumbExpected;
    };
    // The fields are the component ID, the style, the dimming flag and whether a thumb is
    // expected.
    const Case cases[] {
        { "globalControlsGateThreshold", juce::Slider::LinearHorizontal, true, false },
        { "globalControlsGateThreshold", juce::Slider::LinearHorizontal, false, true },
        { "globalControlsGateThresholdX", juce::Slider::LinearHorizontal, true, true },
        { "", juce::Slider::LinearHorizontal, true, true },
        { "globalControlsGateThreshold", juce::Slider::LinearVertical, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.componentId) + (c.style == juce::Slider::LinearVertical ? " vertical" : " horizontal")
                      + (c.flag ? " dimmed flag" : ""));
        laf.gateThresholdDimmed = c.flag;
        juce::Slider slider;
        slider.setComponentID (c.componentId);
        const auto image = paintWith (120, 120, [&] (juce::Graphics& g) {
            laf.drawLinearSlider (g, 10, 10, 100, 100, 60.0f, 0.0f, 0.0f, c.style, slider);
        });
        EXPECT_EQ (countPixels (image, juce::Colour (thumbFill)) > 0, c.thumbExpected);

        // The value fill on a horizontal track runs from the left end to the position, along the centre line.
        if (c.style == juce::Slider::LinearHorizontal)
        {
            // Among the horizontal cases a missing thumb and dull colours go together, so one
            // expectation serves for both.
            const bool dimmed = ! c.thumbExpected;
            // The track runs from x 10 to 110 with its centre line at 10 + 50 = 60, and the
            // position is 60. So x 30 is on the filled part and clear of the thumb.
            const auto fill = image.getPixelAt (30, 60);
            EXPECT_EQ (fill.getAlpha(), 255) << "over the track";
            // Value colour over the track 0xFF0E0C0A: 0xE6D98A3D at 230/255, or 0x733A352C at 115/255.
            expectNear (fill, dimmed ? 0xFF221E19 : 0xFFC57D38, 1, "value fill");
        }
    }
}

// The thumb's centre is held between 10 + 4 = 14 and 110 - 4 = 106, so its 8 rows stay inside the
// track. A position of 12 is moved to 14 and gives a top of 10; 108 is moved to 106 and gives 102;
// 60 is left alone and gives 56.
TEST (PopupLookAndFeels, VerticalThumbStaysFourPixelsFromTheEnds)
{
    GlobalControlsLookAndFeel laf;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    struct Case
    {
        float sliderPos;
        int thumbTop; // the thumb is 8 high around its centre
    };
    // Track from y 10 to 110.
    const Case cases[] { { -50.0f, 10 }, { 10.0f, 10 }, { 12.0f, 10 }, { 60.0f, 56 }, { 108.0f, 102 }, { 300.0f, 102 } };
    for (const auto& c : cases)
    {
        const auto image = paintWith (40, 120, [&] (juce::Graphics& g) {
            laf.drawLinearSlider (g, 4, 10, 32, 100, c.sliderPos, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });
        // Scans one column through the middle of the slider, x 4 + 16 = 20. The first match
        // becomes the top and the last one the bottom; -1 remains if no thumb was drawn.
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (20, y) == juce::Colour (thumbFill))
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        EXPECT_EQ (top, c.thumbTop + 1) << c.sliderPos << ": the outline covers the thumb's first row";
        // The outline hides the last of the 8 rows as well, so the fill ends at the top plus 6.
        // For a thumb at 56 the visible fill is rows 57 to 62.
        EXPECT_EQ (bottom, c.thumbTop + 6) << c.sliderPos;
    }
}

TEST (PopupLookAndFeels, HorizontalSliderOfNoWidthDrawsNoThumb)
{
    GlobalControlsLookAndFeel laf;
    // The dimming flag is off, so a missing thumb here can come only from the width of 0.
    laf.gateThresholdDimmed = false;
    juce::Slider slider;
    const auto image = paintWith (40, 40, [&] (juce::Graphics& g) {
        laf.drawLinearSlider (g, 20, 0, 0, 40, 20.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_EQ (countPixels (image, juce::Colour (thumbFill)), 0);
}

// JUCE's stock label drawing halves the opacity of a disabled label and fills its background. Both
// looks replace that: the text keeps its full colour and the background colour is ignored.
TEST (PopupLookAndFeels, DisabledLabelsKeepTheirColourInBoth)
{
    GlobalControlsLookAndFeel global;
    SettingsLookAndFeel settings;
    for (juce::LookAndFeel* laf : { (juce::LookAndFeel*) &global, (juce::LookAndFeel*) &settings })
    {
        juce::Label label ({}, "HHHH");
        // Bold capitals have thick upright stems, which leave pixels untouched by antialiasing for
        // the exact colour count below.
        label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xFFD98A3D));
        label.setColour (juce::Label::backgroundColourId, juce::Colours::red); // not drawn
        label.setLookAndFeel (laf);
        label.setEnabled (false);
        label.setBounds (0, 0, 120, 24);
        const auto image = uitest::render (label);
        EXPECT_GT (countPixels (image, juce::Colour (0xFFD98A3D)), 20) << "the stems in full colour";
        EXPECT_EQ (countPixels (image, juce::Colours::red), 0);
        EXPECT_EQ (image.getPixelAt (110, 2).getAlpha(), 0) << "no background";
        label.setLookAndFeel (nullptr);
    }
}

TEST (PopupLookAndFeels, CallOutBoxesAreFilledOutlinedWithoutShadowAndTenPixelsOfBorder)
{
    GlobalControlsLookAndFeel global;
    SettingsLookAndFeel settings;
    for (juce::LookAndFeel* laf : { (juce::LookAndFeel*) &global, (juce::LookAndFeel*) &settings })
    {
        // A plain white backdrop, on which even a faint shadow would turn the pixels beside the
        // box grey.
        struct White : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
        } parent;
        parent.setBounds (0, 0, 400, 400);
        juce::Component content;
        content.setSize (100, 60);
        // The box refers to the content and sits inside the parent. Declared last, it is destroyed
        // before both of them.
        juce::CallOutBox box (content, { 190, 0, 20, 20 }, &parent);
        box.setLookAndFeel (laf);
        // The box was already placed on construction, before it had this look, so the position is
        // worked out again with the new one.
        box.updatePosition ({ 190, 0, 20, 20 }, parent.getLocalBounds());
        EXPECT_EQ (laf->getCallOutBoxBorderSize (box), 10);
        EXPECT_FLOAT_EQ (laf->getCallOutBoxCornerSize (box), 6.0f);
        // The framework keeps at least its 16-pixel arrow as the border.
        EXPECT_EQ (box.getWidth(), 132);
        EXPECT_EQ (box.getHeight(), 92);

        const auto image = uitest::render (parent);
        const auto b = box.getBounds();
        const auto c = content.getBoundsInParent() + b.getPosition();
        // Inside the outline, between the content and the box edge, the box fill; just outside the outline
        // (the box's own bottom corner region beyond the rounded outline) the parent shows, not a shadow.
        EXPECT_EQ (image.getPixelAt (c.getX() - 3, c.getCentreY()), juce::Colour (0xFF1B1815));
        EXPECT_EQ (image.getPixelAt (b.getX(), b.getBottom() - 1), juce::Colours::white);
        EXPECT_EQ (image.getPixelAt (b.getCentreX(), b.getBottom() + 2), juce::Colours::white);
        EXPECT_GT (countPixels (image, juce::Colour (0xFF4A3D2C)), 100) << "the outline";
        box.setLookAndFeel (nullptr);
    }
}

// Pressing takes precedence over hovering: the last two cases expect the same colours. The red
// passed as the button's colour must not show, since the fill comes from the look's own gradient.
TEST (PopupLookAndFeels, SettingsButtonGradientOverlayAndOutlineByState)
{
    SettingsLookAndFeel laf;
    juce::TextButton button ("Open Studio");
    button.setBounds (0, 0, 200, 200);
    struct Case
    {
        bool highlighted, down;
        juce::uint32 top;     // fill near the top edge
        juce::uint32 outline; // the left edge half-way down
    };
    // Overlay 0x2ED98A3D is 46/255 of the accent; the resting outline 0x99D98A3D is 153/255 of it over the
    // gradient's middle, (39, 34.5, 30.5).
    const Case cases[] {
        { false, false, 0xFF342F2A, 0xFF926131 },
        { true, false, 0xFF523F2D, 0xFFD98A3D },
        { false, true, 0xFF443220, 0xFFD98A3D },
        { true, true, 0xFF443220, 0xFFD98A3D },
    };
    for (const auto& c : cases)
    {
        const auto image = paintWith (200, 200, [&] (juce::Graphics& g) {
            laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        });
        expectNear (image.getPixelAt (100, 1), c.top, 2, "top");
        expectNear (image.getPixelAt (0, 100), c.outline, 3, "outline");
    }
    const auto font = laf.getTextButtonFont (button, 60);
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
    EXPECT_TRUE (font.isBold());
}

TEST (PopupLookAndFeels, SettingsMenuAndComboBox)
{
    SettingsLookAndFeel laf;
    const auto background = paintWith (100, 50, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 100, 50); });
    EXPECT_EQ (background.getPixelAt (50, 25), juce::Colour (0xFF241F1A));
    // The outline lies inside (0.5, 0.5, 99, 49): half of the first and second rows and columns.
    expectNear (background.getPixelAt (0, 25), 0xFF372E23, 1, "left outline");
    expectNear (background.getPixelAt (1, 25), 0xFF372E23, 1, "left outline");
    expectNear (background.getPixelAt (50, 48), 0xFF372E23, 1, "bottom outline");

    const auto item = paintWith (100, 22, [&] (juce::Graphics& g) {
        // The item is active, highlighted and ticked and has a submenu and a shortcut text, yet
        // the highlight is the one thing that may be drawn.
        laf.drawPopupMenuItem (g, { 0, 0, 100, 22 }, false, true, true, true, true, {}, "Ctrl+X", nullptr, nullptr);
    });
    EXPECT_EQ (item.getPixelAt (0, 0).getAlpha(), 0) << "the highlight leaves a pixel at the edges";
    expectNear (item.getPixelAt (1, 1), 0x47D98A3D, 3, "highlight");
    expectNear (item.getPixelAt (98, 11), 0x47D98A3D, 3, "no tick, arrow or shortcut text");

    struct Case
    {
        int width;
        juce::Rectangle<int> label;
    };
    // The label starts at 12 and gives up 38 pixels of the box's width in all: 200 - 38 = 162. At
    // 38 nothing is left, and at 20 the result of -18 has to become 0 instead of a negative width.
    for (const Case c : { Case { 200, { 12, 0, 162, 30 } }, Case { 38, { 12, 0, 0, 30 } }, Case { 20, { 12, 0, 0, 30 } } })
    {
        juce::ComboBox combo;
        combo.setLookAndFeel (&laf);
        combo.setBounds (0, 0, c.width, 30);
        auto* label = uitest::findChild<juce::Label> (combo);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), c.label) << c.width;
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);
        EXPECT_FALSE (label->getFont().isBold());
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 0.5f);
        combo.setLookAndFeel (nullptr);
    }

    juce::ComboBox combo;
    combo.setLookAndFeel (&laf);
    combo.setBounds (0, 0, 200, 30);
    combo.addItem ("100%", 100);
    const auto image = uitest::render (combo);
    // The label starts at x 12, so column 5 shows the background without text, here at the middle
    // row of the 30.
    EXPECT_EQ (image.getPixelAt (5, 15), juce::Colour (0xFF37332E)) << "the box left of its text";
    // The arrow (9 wide, 5 high) sits 15 pixels in from the right, 2 above the middle: 0xD9E4D9BD over the arrow area.
    const auto arrow = image.getPixelAt (189, 14);
    EXPECT_GT (arrow.getRed(), 180);
    EXPECT_GT (arrow.getBlue(), 150);
    // Both points share a row of a vertical gradient and so have equal colours, unless the arrow
    // reaches down that far.
    EXPECT_EQ (image.getPixelAt (189, 22).getRed(), image.getPixelAt (180, 22).getRed()) << "below the arrow, the gradient";
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (combo).getHeight(), 15.0f);
    combo.setLookAndFeel (nullptr);
}
