#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamborn64::ui
{
// A panel's photograph, resampled once for the panel's size, the context's pixel scale and a key (the
// page or jack shown) and copied on every paint after that: panels repaint whole, often (timers, knob
// drags), and resampling a large photograph costs many times a copy.
class ArtworkCache
{
public:
    // render paints the photograph in component coordinates and must cover the whole area: the copy is
    // opaque, which makes it a plain copy instead of a blend.
    template <typename Render>
    void draw (juce::Graphics& g, int width, int height, int key, Render&& render)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int w = juce::roundToInt ((float) width * scale), h = juce::roundToInt ((float) height * scale);
        if (w <= 0 || h <= 0)
            return;
        if (image.getWidth() != w || image.getHeight() != h || key != cachedKey || scale != cachedScale)
        {
            image = juce::Image (juce::Image::RGB, w, h, true);
            juce::Graphics cg (image);
            cg.addTransform (juce::AffineTransform::scale (scale));
            render (cg);
            cachedKey = key;
            cachedScale = scale;
        }
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
    }

private:
    juce::Image image;
    int cachedKey = 0;
    float cachedScale = 0.0f;
};
} // namespace tamborn64::ui
