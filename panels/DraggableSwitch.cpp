/*
 * Turns vertical mouse drags into a whole-number lever position and draws the lever from shared
 * artwork. mouseDown notes where the drag began, mouseDrag moves the fractional dragPosition and
 * commits its rounded value, and mouseUp settles both through setPosition. The normal style paints
 * from dragPosition and cross-fades two frames; the tuner style paints one lever from position.
 * Both place the artwork so that the lever's pivot falls on pivot().
 */
#include "panels/DraggableSwitch.h"

#include "editor/ArtworkImages.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamborn64::ui
{
namespace
{
struct LeverFrame
{
    float columnLeft, pivotX;
};

// Frame index = position: down, centre, up.
constexpr LeverFrame leverFrames[3] { { 1448.0f, 334.5f }, { 724.0f, 359.0f }, { 0.0f, 381.0f } };
constexpr float framePivotY = 349.0f;
constexpr float frameAbovePivot = 257.0f;
constexpr float frameHeight = 513.0f;
constexpr float frameHalfWidth = 168.0f;
constexpr float columnWidth = 724.0f;
// At an artworkScale of 1 a frame of 336 x 513 image pixels comes out about 22.6 x 34.5 pixels.
constexpr float normalScalePerArtworkScale = 22.0f / 327.0f;
constexpr float normalTravelPixels = 64.0f;

// The tuner style treats the image as 2048 x 683 units whatever its pixel size.
constexpr float tunerUnitsWide = 2048.0f;
constexpr float tunerUnitsHigh = 683.0f;
// Indexed by position like leverFrames, so the centres run from right to left across the image.
constexpr float tunerLeverCentres[3] { 1682.0f, 1022.0f, 360.0f };
constexpr float tunerPivotHeight = 340.0f;
constexpr float tunerScalePerArtworkScale = 18.0f / 155.0f;

int clampIndex (int value, int last) noexcept { return std::clamp (value, 0, last); }
int roundHalfAway (float value) noexcept { return (int) std::round (value); }
} // namespace

DraggableSwitch::DraggableSwitch (int numberOfPositions)
    : numPositions (std::max (2, numberOfPositions))
{
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

DraggableSwitch::~DraggableSwitch()
{
    onPositionChanged = nullptr;
}

void DraggableSwitch::setPosition (int newPosition, bool notify)
{
    // With three positions, 7 becomes 2 and -1 becomes 0.
    const int clamped = newPosition < 0 ? 0 : std::min (numPositions - 1, newPosition);
    const int previous = position;
    position = clamped;
    dragPosition = (float) clamped;
    repaint();
    // The state is stored before the callback runs, so a handler that reads position or calls
    // setPosition again sees the new value. Setting the same position again stays silent.
    if (clamped != previous && notify && onPositionChanged)
        onPositionChanged (position);
}

void DraggableSwitch::setArtworkScale (float newScale)
{
    artworkScale = newScale;
}

void DraggableSwitch::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragPosition = dragStartPosition = (float) position;
    dragStartY = e.position.y;
}

void DraggableSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Three positions in the normal style give a step of 64 / 2 = 32 pixels; two give 64.
    const float travel = tunerStyle ? (float) getHeight() : normalTravelPixels;
    const float step = travel / (float) (numPositions - 1);
    // A tuner lever with no height would otherwise divide by zero below.
    if (step <= 0.5f)
        return;

    const float last = (float) (numPositions - 1);
    // Screen y grows downwards, so start minus current makes an upward drag positive. From
    // position 0 with a step of 32, 15 pixels up gives 0.47 and stays at 0, while 20 pixels give
    // 0.625 and commit 1.
    dragPosition = std::clamp ((dragStartY - e.position.y) / step + dragStartPosition, 0.0f, last);
    const int rounded = clampIndex (roundHalfAway (dragPosition), numPositions - 1);
    if (rounded != position)
    {
        // Committed as soon as the rounded position changes, so the sound follows the hand.
        position = rounded;
        // Called directly, not through setPosition, which would snap dragPosition to a whole
        // number and end the cross-fade in mid-drag.
        if (onPositionChanged)
            onPositionChanged (rounded);
    }
    repaint();
}

void DraggableSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    dragging = false;

    // After a drag the rounded position is normally committed already, so this just snaps
    // dragPosition and repaints without a second callback. A plain click leaves a normal lever
    // where it was, but moves a three-position tuner lever 0, 1, 2, 0.
    if (! tunerStyle || e.mouseWasDraggedSinceMouseDown())
        setPosition (roundHalfAway (dragPosition), true);
    else
        setPosition ((position + 1) % numPositions, true);
}

juce::Point<float> DraggableSwitch::pivot() const noexcept
{
    if (hasCentre)
        return { centreX, centreY };
    return { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f };
}

void DraggableSwitch::paint (juce::Graphics& g)
{
    if (tunerStyle)
        paintTuner (g);
    else
        paintNormal (g);
}

juce::Rectangle<float> DraggableSwitch::frameSourceRect (int frame, int imageWidth)
{
    // For frame 0 the pivot lies at 1448 + 334.5 = 1782.5, so the cut runs from 1614.5 to 1950.5
    // if the image is wide enough, and from row 92 to 605. The column limits keep a neighbouring
    // lever out of it.
    const auto& f = leverFrames[clampIndex (frame, 2)];
    const float px = f.columnLeft + f.pivotX;
    const float top = framePivotY - frameAbovePivot;
    const float left = std::max (px - frameHalfWidth, f.columnLeft);
    const float right = std::min (px + frameHalfWidth, std::min ((float) imageWidth, f.columnLeft + columnWidth));
    // A width of at least 1 keeps the division by the source width in drawSwitchFrame valid.
    return { left, top, std::max (right - left, 1.0f), frameHeight };
}

void DraggableSwitch::drawSwitchFrame (juce::Graphics& g, const juce::Image& artwork, int frame, float opacity,
                                       float scale, juce::Point<float> at) const
{
    if (! artwork.isValid() || opacity <= 0.001f)
        return;

    const auto source = frameSourceRect (frame, artwork.getWidth());
    // Artwork too small for the frame table draws nothing rather than part of a lever.
    if (source.getY() < 0.0f || source.getBottom() > (float) artwork.getHeight()
        || source.getX() < 0.0f || source.getRight() > (float) artwork.getWidth())
        return;

    const auto& f = leverFrames[clampIndex (frame, 2)];
    const float px = f.columnLeft + f.pivotX;
    // Measured from the pivot, so the pivot's image point lands on at for each frame, though their
    // cuts start at different offsets from it.
    const juce::Rectangle<float> destination (at.x - (px - source.getX()) * scale,
                                              at.y - (framePivotY - source.getY()) * scale,
                                              source.getWidth() * scale, source.getHeight() * scale);

    const float sx = destination.getWidth() / source.getWidth();
    const float sy = destination.getHeight() / source.getHeight();
    juce::Graphics::ScopedSaveState save (g);
    g.beginTransparencyLayer (opacity);
    // The whole image is drawn below, so this clip is what hides the other frames. The layer
    // applies the opacity to the result as one picture.
    g.reduceClipRegion (destination.getSmallestIntegerContainer());
    g.drawImageTransformed (artwork, juce::AffineTransform (sx, 0.0f, destination.getX() - source.getX() * sx,
                                                            0.0f, sy, destination.getY() - source.getY() * sy));
    g.endTransparencyLayer();
}

void DraggableSwitch::paintNormal (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto& artwork = getSwitchesArtwork();
    if (artwork.getWidth() <= 0)
        return;

    const float scale = artworkScale * normalScalePerArtworkScale;
    const auto at = pivot();
    const int last = numPositions - 1;
    const float f = dragPosition;
    const float base = std::floor (f);
    // A dragPosition of 1.25 shows frame 1 at 0.75 and frame 2 at 0.25. At rest the fraction is 0
    // and one opaque frame is enough.
    const float frac = std::clamp (f - base, 0.0f, 1.0f);
    const int lower = base < 0.0f ? 0 : clampIndex ((int) base, last);
    const int upper = clampIndex (lower + 1, last);

    if (frac <= 0.0f)
    {
        drawSwitchFrame (g, artwork, lower, 1.0f, scale, at);
        return;
    }
    drawSwitchFrame (g, artwork, lower, 1.0f - frac, scale, at);
    drawSwitchFrame (g, artwork, upper, frac, scale, at);
}

juce::Image DraggableSwitch::createTransparentSwitchImage (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // JUCE images share their pixels, so the deep copy keeps the fill out of the source artwork;
    // ARGB provides the alpha channel it writes.
    auto copy = source.createCopy().convertedToFormat (juce::Image::ARGB);
    const int w = copy.getWidth(), h = copy.getHeight();
    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);

    std::vector<juce::Point<int>> queue;
    const auto tryPixel = [&] (int x, int y)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const auto c = pixels.getPixelColour (x, y);
        if (c.getAlpha() > 0 && c.getRed() > 239 && c.getGreen() > 239 && c.getBlue() > 239)
        {
            // Cleared when queued, so no pixel is queued twice.
            pixels.setPixelColour (x, y, juce::Colour (0x00000000));
            queue.push_back ({ x, y });
        }
    };

    // Seeding from the border alone keeps white highlights that darker pixels enclose.
    for (int x = 0; x < w; ++x)
    {
        tryPixel (x, 0);
        tryPixel (x, h - 1);
    }
    for (int y = 0; y < h; ++y)
    {
        tryPixel (0, y);
        tryPixel (w - 1, y);
    }
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Copied and reached by index, because tryPixel may grow the vector and move its elements.
        const auto p = queue[i];
        tryPixel (p.x - 1, p.y);
        tryPixel (p.x + 1, p.y);
        tryPixel (p.x, p.y - 1);
        tryPixel (p.x, p.y + 1);
    }
    return copy;
}

const juce::Image& DraggableSwitch::getTransparentSwitchImage()
{
    static const juce::Image copy = createTransparentSwitchImage (getSwitchesArtwork());
    return copy;
}

void DraggableSwitch::paintTuner (juce::Graphics& g)
{
    const auto& copy = getTransparentSwitchImage();
    if (! copy.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float e = artworkScale * tunerScalePerArtworkScale;
    const auto at = pivot();

    juce::Graphics::ScopedSaveState save (g);
    // Levers stand about 660 units apart, so a window 330 units wide around the pivot leaves the
    // neighbours out.
    g.reduceClipRegion (juce::Rectangle<float> (at.x - 165.0f * e, at.y - 260.0f * e, 330.0f * e, 500.0f * e)
                            .getSmallestIntegerContainer());
    // Scaling by units over pixels makes the drawn size independent of the file's resolution: a
    // copy 4096 pixels wide gets half the factor of one 2048 wide.
    const float sx = e * tunerUnitsWide / (float) copy.getWidth();
    const float sy = e * tunerUnitsHigh / (float) copy.getHeight();
    g.drawImageTransformed (copy, juce::AffineTransform (sx, 0.0f, at.x - e * tunerLeverCentres[clampIndex (position, 2)],
                                                         0.0f, sy, at.y - tunerPivotHeight * e));
}
} // namespace tamborn64::ui
