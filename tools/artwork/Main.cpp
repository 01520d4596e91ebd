// Draws the sixteen artwork images into resources/, and optionally a contact sheet with every
// control rectangle, axis, pivot and jack outlined over the art.
//
//   tamborn64_artwork <resources folder> [--contact-sheet <png>] [--sections <folder>]

#include "ArtworkKit.h"
#include "ArtworkLayout.h"
#include "Generators.h"

#include "editor/ArtworkDrawing.h"

#include <cmath>
#include <cstdio>

using namespace tamborn64::artwork;
namespace LY = tamborn64::artwork::layout;
namespace Colours = juce::Colours;

namespace
{
const Colour outline (0xff00e5ff), outline2 (0xffff2bd6), outline3 (0xffffee00);

void cross (Graphics& g, Point<float> c, float r, Colour col)
{
    g.setColour (col);
    g.drawLine (c.x - r, c.y, c.x + r, c.y, 1.5f);
    g.drawLine (c.x, c.y - r, c.x, c.y + r, 1.5f);
}

void box (Graphics& g, Rectangle<float> r, Colour col)
{
    g.setColour (col);
    g.drawRect (r, 1.5f);
}

void label (Graphics& g, const juce::String& text, float x, float y)
{
    g.setColour (Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float> (x, y, 1400, 28), juce::Justification::centredLeft);
}

// The editor's keystone correction, as the pedalboard panel performs it.
Image rectify (const Image& photo)
{
    namespace B = LY::board;
    Image out (photo.getFormat(), photo.getWidth(), photo.getHeight(), true);
    const Image::BitmapData src (photo, Image::BitmapData::readOnly);
    Image::BitmapData dst (out, Image::BitmapData::writeOnly);
    const int w = photo.getWidth();
    for (int i = 211; i < juce::jmin (photo.getHeight(), 749); ++i)
    {
        const float yc = (float) i + 0.5f, lc = B::leftEdge (yc), k = (B::rightEdge (yc) - lc) / B::rectifiedWidth;
        for (int j = 0; j < w; ++j)
        {
            const float sx = lc + ((float) j + 0.5f - B::rectifiedLeft) * k - 0.5f;
            const int a = (int) std::floor (sx);
            const float f = sx - (float) a;
            const auto c0 = src.getPixelColour (juce::jlimit (0, w - 1, a), i);
            const auto c1 = src.getPixelColour (juce::jlimit (0, w - 1, a + 1), i);
            dst.setPixelColour (j, i, c0.interpolatedWith (c1, f));
        }
    }
    return out;
}

Image contactSheet (const std::vector<Image>& img)
{
    const float W = 1489.0f;
    const int sheetW = 1489 + 40;
    std::vector<Image> sections;
    auto section = [&] (int h) { sections.emplace_back (Image::ARGB, sheetW, h + 40, true); return sections.size() - 1; };

    // Top bar strip at editor width 1489.
    {
        const float s = W / 1939.0f;
        auto idx = section ((int) std::ceil (131 * s) + 10);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, "TopBar.png strip", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[0], 0, 0, (int) W, (int) std::round (131 * s), 21, 331, 1939, 131);
        auto map = [&] (LY::Rect r) { return Rectangle<float> ((r.x - 21) * s, (r.y - 331) * s, r.w * s, r.h * s); };
        namespace T = LY::topbar;
        for (auto r : { T::presetBox, T::load, T::save, T::remove, T::sliders, T::gear, T::revert })
            box (g, map (r), outline);
        for (auto r : { T::previousPreset, T::nextPreset, T::gearGlyph, T::rightRail })
            box (g, map (r), outline2);
        for (int row = 0; row < 12; ++row)
        {
            const float top = (float) T::meterRows[row][0], h = (float) (T::meterRows[row][1] - T::meterRows[row][0] + 1);
            box (g, map ({ T::inputMeterX, top, T::inputMeterW, h }), outline3);
            box (g, map ({ T::outputMeterX, top, T::outputMeterW, h }), outline3);
        }
    }
    // Headers through the editor's own transform.
    for (int page = 0; page < 3; ++page)
    {
        auto idx = section (736);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String (LY::amp::headerFiles[page]) + " through ampArtworkTransform", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.saveState();
        g.reduceClipRegion (0, 0, (int) W, 736);
        g.fillAll (Colours::black);
        g.drawImageTransformed (img[(size_t) (1 + page)], tamborn64::ui::ampArtworkTransform ((tamborn64::ui::Page) page, W, 736));
        g.restoreState();
        for (auto& t : LY::amp::tabs)
            box (g, { t.x, t.y, t.w, t.h }, outline);
        const auto& tb = LY::amp::tunerBox;
        box (g, { tb.x, tb.y, tb.w, tb.h }, outline);
        cross (g, { LY::amp::tunerPivot.x, LY::amp::tunerPivot.y }, 12, outline2);
        box (g, { LY::amp::tunerPivot.x - 32, LY::amp::tunerPivot.y - 32, 64, 64 }, outline2);
        g.setColour (outline3);
        g.drawVerticalLine (39, 0, 736);
        g.drawVerticalLine ((int) 1451.5f, 0, 736);
    }
    // The four strips.
    for (int input = 0; input < 4; ++input)
    {
        auto idx = section (288);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String (LY::amp::inputFiles[input]) + " strip (0, 736, 1489, 288)", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[(size_t) (4 + input)], 0, 0, 1489, 288, 0, 736, 1489, 288);
        for (float x : LY::amp::knobX)
        {
            g.setColour (outline);
            g.drawEllipse (x - 34, LY::amp::knobY - 736 - 34, 68, 68, 1.5f);
            box (g, { x - 42, LY::amp::knobY - 736 - 42, 84, 84 }, outline2);
            cross (g, { x, LY::amp::knobY - 736 }, 6, outline);
        }
        for (auto& s : LY::amp::switches)
        {
            cross (g, { s.x, s.y - 736 }, 10, outline2);
            box (g, { s.x - LY::amp::leverHalfWidth, s.y - 736 - LY::amp::leverHalfHeight, 2 * LY::amp::leverHalfWidth, 2 * LY::amp::leverHalfHeight }, outline3);
        }
        for (int j = 0; j < 4; ++j)
        {
            const auto& jk = LY::amp::jacks[j];
            box (g, { jk.x - 28, jk.y - 736 - 28, 56, 56 }, j == input ? outline3 : outline);
            cross (g, { jk.x, jk.y - 736 }, 6, outline);
        }
    }
    // Knob, switches and a knob sprite rendered the way the strip renders it.
    {
        auto idx = section (400);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff5a5a5a));
        label (g, "KNOB.png (region outlined) and SWITCHES.png (frame rectangles, pivots)", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[8], 0, 0, 360, 360, 0, 0, 512, 512);
        const float ks = 360.0f / 512.0f;
        const auto& kr = LY::amp::knobRegion;
        box (g, { kr.x * ks, kr.y * ks, kr.w * ks, kr.h * ks }, outline);
        const float ss = 1100.0f / 2170.0f;
        g.drawImage (img[9], 380, 0, 1100, (int) (725 * ss), 0, 0, 2170, 725);
        namespace S = LY::switches;
        for (int f = 0; f < 3; ++f)
        {
            const float px = S::columnLeft[f] + S::pivotX[f];
            const float left = std::max (px - 168, S::columnLeft[f]), right = std::min (px + 168, std::min (2170.0f, S::columnLeft[f] + 724));
            box (g, { 380 + left * ss, (S::pivotY - 257) * ss, (right - left) * ss, 513 * ss }, outline);
            cross (g, { 380 + px * ss, S::pivotY * ss }, 10, outline2);
            box (g, { 380 + S::columnLeft[f] * ss, 0, 724 * ss, 725 * ss }, outline3);
        }
    }
    // Pedalboard through the keystone correction.
    {
        namespace B = LY::board;
        const float s = 1.0f, artLeft = 39 * s, artW = 1451.5f * s - artLeft;
        const float artH = std::round (artW * 536 / 1488.0354f);
        const float u = artW / 1488.0354f, v = artH / 536.0f;
        auto idx = section ((int) artH);
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, "PEDALBOARD_WITHOUTBUTTONS.png after the keystone correction", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.fillRect (0.0f, 0.0f, W, artH);
        const auto rect = rectify (img[10]);
        g.saveState();
        g.reduceClipRegion (Rectangle<float> (artLeft, 0, artW, artH).getSmallestIntegerContainer());
        g.drawImageTransformed (rect, juce::AffineTransform::translation (-B::rectifiedLeft, -212).scaled (u, v).translated (artLeft, 0));
        g.restoreState();
        auto map = [&] (float x, float y) {
            const float xr = B::toRectifiedX (x, y);
            return Point<float> (artLeft + (xr - B::rectifiedLeft) * u, (y - 212) * v);
        };
        for (auto& k : B::knobs)
        {
            const auto c = map (k.x, k.y);
            tamborn64::ui::drawPedalKnob (g, c, u * k.diameter / 2, 2.0f * 3.14159265f);
            g.setColour (outline);
            g.drawEllipse (c.x - u * k.diameter / 2, c.y - u * k.diameter / 2, u * k.diameter, u * k.diameter, 1.5f);
            cross (g, c, 5, outline);
        }
        for (float x : B::faderX)
        {
            const float yT = 436.4f - 3.5f * 18, yB = 436.4f + 3.5f * 18;
            const auto a = map (x, yT), b = map (x, yB);
            g.setColour (outline2);
            g.drawLine (a.x, a.y, b.x, b.y, 1.5f);
            box (g, { a.x - u * 8, a.y - 2, u * 16, 4 }, outline2);
            box (g, { b.x - u * 8, b.y - 2, u * 16, 4 }, outline2);
            const auto z = map (x, 436.4f);
            tamborn64::ui::drawFaderCap (g, z, u * 16, u * 16 * 1.15f);
            box (g, { z.x - u * 8, z.y - u * 9.2f, u * 16, u * 18.4f }, outline3);
        }
        for (auto& f : B::footSwitches)
        {
            const auto c = map (f.x, f.y);
            g.setColour (outline);
            g.drawEllipse (c.x - u * f.diameter / 2, c.y - u * f.diameter / 2, u * f.diameter, u * f.diameter, 1.5f);
            const float side = f.diameter * u * 2.3f;
            box (g, { c.x - side / 2, c.y - side / 2, side, side }, outline2);
            const auto l = map (f.lampX, f.lampY);
            g.setColour (outline3);
            g.drawEllipse (l.x - u * f.lampSize, l.y - u * f.lampSize, 2 * u * f.lampSize, 2 * u * f.lampSize, 1.5f);
        }
    }
    // Cabinet panel stretched over the art rectangle, with the model 0 photo in its window.
    for (int model = 0; model < 4; ++model)
    {
        namespace C = LY::cabinet;
        const float artLeft = 39, artW = 1412.5f, u = artW / 1485.0f, artH = artW / 2.9464285f;
        auto idx = section ((int) std::ceil (artH));
        Graphics g (sections[idx]);
        g.fillAll (Colour (0xff303030));
        label (g, juce::String ("CABINET.png with ") + LY::photos::files[model] + " (cropped) in its window", 20, 4);
        g.addTransform (juce::AffineTransform::translation (20, 34));
        g.drawImage (img[11], Rectangle<float> (artLeft, 0, artW, artH));
        auto map = [&] (LY::Rect r) { return Rectangle<float> (artLeft + r.x * u, r.y * u, r.w * u, r.h * u); };
        // Photo as the page draws it.
        const auto photo = tamborn64::ui::findBrightArea (img[(size_t) (12 + model)]);
        const auto win = map (C::photoWindow);
        {
            g.saveState();
            Path clip;
            clip.addRoundedRectangle (win, 8 * u);
            g.reduceClipRegion (clip);
            const float bw = win.getWidth() * C::photoWidthFactor[model], bh = win.getHeight();
            const float a = (float) photo.getWidth() / (float) photo.getHeight();
            float pw, ph;
            if (a > bw / bh) { pw = bw; ph = bw / a; } else { ph = bh; pw = a * bh; }
            g.drawImage (photo, Rectangle<float> (win.getCentreX() - pw / 2, win.getCentreY() - ph / 2, pw, ph));
            g.restoreState();
        }
        for (int i = 0; i < 3; ++i)
        {
            const auto& d = C::dials[i];
            const auto c = Point<float> (artLeft + d.centre.x * u, d.centre.y * u);
            tamborn64::ui::drawArtworkDial (g, c, d.radius * u, 1.25f * 3.14159265f + 0.5f * 1.5f * 3.14159265f, 1.25f * 3.14159265f, 2.75f * 3.14159265f);
            g.setColour (outline2);
            g.drawEllipse (c.x - d.radius * u, c.y - d.radius * u, 2 * d.radius * u, 2 * d.radius * u, 1.5f);
            box (g, map (d.value), outline3);
        }
        for (auto r : C::micBoxes)
            box (g, map (r), outline);
        for (float y : C::reverbRowY)
            box (g, map ({ C::reverbRowX, y, C::reverbRowW, C::reverbRowH }), outline);
        for (auto r : { C::modelBox, C::previousArrow, C::nextArrow, C::roomBox, C::closeCross })
            box (g, map (r), outline2);
        box (g, win, outline3);
    }
    int total = 0;
    for (auto& s : sections)
        total += s.getHeight();
    Image sheet (Image::ARGB, sheetW, total, true);
    Graphics g (sheet);
    int y = 0;
    for (auto& s : sections)
    {
        g.drawImageAt (s, 0, y);
        y += s.getHeight();
    }
    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder> [--contact-sheet <png>] [--sections <folder>]\n", argv[0]);
        return 2;
    }
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::File sheetFile, sectionDir;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const juce::String opt (argv[i]);
        if (opt == "--contact-sheet")
            sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (opt == "--sections")
            sectionDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }
    outDir.createDirectory();

    std::vector<Image> images;
    images.push_back (makeTopBar());
    for (int page = 0; page < 3; ++page)
        images.push_back (makeAmpHeader (page));
    for (int input = 0; input < 4; ++input)
        images.push_back (makeAmpInput (input));
    images.push_back (makeKnob());
    images.push_back (makeSwitches());
    images.push_back (makePedalboard());
    images.push_back (makeCabinetPanel());
    for (int model = 0; model < 4; ++model)
        images.push_back (makeCabinetPhoto (model));

    bool ok = true;
    for (size_t i = 0; i < images.size(); ++i)
    {
        const auto& spec = LY::images[i];
        auto& im = images[i];
        if (im.getWidth() != spec.size.w || im.getHeight() != spec.size.h)
        {
            std::fprintf (stderr, "%s has the wrong size\n", spec.fileName);
            ok = false;
        }
        const auto file = outDir.getChildFile (spec.fileName);
        if (! writePng (im, file, spec.alpha))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ok = false;
        }
        else
            std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    }
    if (sheetFile != juce::File())
    {
        const auto sheet = contactSheet (images);
        ok = writePng (sheet, sheetFile, false) && ok;
        std::printf ("wrote %s\n", sheetFile.getFullPathName().toRawUTF8());
        if (sectionDir != juce::File())
        {
            // Slices of the sheet small enough to inspect one at a time.
            sectionDir.createDirectory();
            int y = 0, n = 0;
            while (y < sheet.getHeight())
            {
                const int h = juce::jmin (900, sheet.getHeight() - y);
                writePng (sheet.getClippedImage ({ 0, y, sheet.getWidth(), h }), sectionDir.getChildFile ("sheet-" + juce::String (n++) + ".png"), false);
                y += h;
            }
        }
    }
    return ok ? 0 : 1;
}
