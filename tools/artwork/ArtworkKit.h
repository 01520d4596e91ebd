#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Materials and drawing helpers shared by every image of the generator. Everything is seeded, so
// two runs write identical pixels.
namespace tamborn64::artwork
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

//==============================================================================
float hashNoise (int x, int y, int seed) noexcept;                  // 0..1
float valueNoise (float x, float y, int seed) noexcept;            // smooth, 0..1
float fbm (float x, float y, int octaves, int seed) noexcept;      // 0..1

Colour mix (Colour a, Colour b, float t) noexcept;
Colour shade (Colour c, float factor) noexcept;   // multiplies RGB, keeps alpha

//==============================================================================
// Per-pixel image builder: fn returns the (non-premultiplied) colour of pixel x, y.
Image makeImage (int w, int h, const std::function<Colour (int, int)>& fn);

Image tolexTexture (int w, int h, int seed, Colour base, float grainScale = 1.0f);
Image brushedGold (int w, int h, int seed);
Image brushedMetal (int w, int h, int seed, Colour dark, Colour light, float streakLength);
Image basketWeave (int w, int h, float period, Colour warp, Colour weft, Colour gap, int seed);
Image carpetTexture (int w, int h, int seed);

// Fills the path with the image placed with its top-left corner at origin.
void fillWithImage (Graphics& g, const Path& p, const Image& image, Point<float> origin = {});

//==============================================================================
void boxBlur (Image& image, int radius);
// A blurred copy of the path's shape drawn in colour, shifted by offset.
void softShadow (Graphics& g, const Path& p, float blur, Point<float> offset, Colour colour, float oversample = 1.0f);
// A soft light spot (radial falloff), e.g. studio lighting or glow.
void glow (Graphics& g, Point<float> centre, float radius, Colour colour);

//==============================================================================
enum class Face
{
    caption,     // condensed capitals
    captionBold,
    script,      // the logo
    sans,
    sansBold,
    serif
};
juce::Font font (Face face, float height);

// Text cut into a surface: a dark glyph with a light lip below and a faint shadow above.
void engrave (Graphics& g, const juce::String& text, Rectangle<float> area, juce::Justification j,
              const juce::Font& f, Colour ink, Colour lip, float depth = 1.0f);
// Printed text with an optional soft shadow.
void print (Graphics& g, const juce::String& text, Rectangle<float> area, juce::Justification j,
            const juce::Font& f, Colour ink, float shadowAlpha = 0.0f, float shadowOffset = 1.0f);
Path textPath (const juce::String& text, Rectangle<float> area, juce::Justification j, const juce::Font& f);

//==============================================================================
void screw (Graphics& g, Point<float> c, float r, float slotAngle, bool phillips = true);
void chromeRing (Graphics& g, Point<float> c, float outer, float inner);
// Chrome fill for a path, bright band near the top.
void chromeFill (Graphics& g, const Path& p, Rectangle<float> bounds);
void bevelEdge (Graphics& g, const Path& p, float width, Colour light, Colour dark);

// Gold vertical-gradient text for logos, with a bevel.
void goldLogo (Graphics& g, const juce::String& text, Rectangle<float> area, const juce::Font& f,
               juce::Justification j = juce::Justification::centred, float shadow = 1.0f);

bool writePng (const Image& image, const juce::File& file, bool keepAlpha);
} // namespace tamborn64::artwork
