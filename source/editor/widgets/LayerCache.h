#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qvn
{
// A part of a view's picture that changes rarely (a panel's gradient and grid, a waveform), kept as
// an image at the screen's pixel scale. It is drawn again only when what it shows changes, so a
// view that repaints 15 times a second mostly copies pixels.
template <typename Key>
class LayerCache
{
public:
    enum class Pixels
    {
        transparent, // blended over what lies below
        opaque       // every pixel of the area is covered: copied, not blended
    };

    // Draws the layer into `area` (component coordinates). `paintLayer (juce::Graphics&)` paints in
    // component coordinates and runs only when `key`, the area or the pixel scale changed.
    template <typename PaintLayer>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, Pixels pixels, PaintLayer&& paintLayer)
    {
        if (area.isEmpty())
            return;

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto size = (area.withZeroOrigin() * scale).getSmallestIntegerContainer();

        if (! valid || ! (key == cachedKey) || scale != cachedScale || area != cachedArea || size != image.getBounds())
        {
            const bool opaque = pixels == Pixels::opaque;
            image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, std::max (1, size.getWidth()),
                                 std::max (1, size.getHeight()), ! opaque);
            juce::Graphics layer (image);
            layer.addTransform (
                juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
            paintLayer (layer);

            cachedKey = key;
            cachedScale = scale;
            cachedArea = area;
            valid = true;
            ++paintCount;
        }

        g.setOpacity (1.0f); // an image is drawn with the current colour's opacity
        g.drawImageTransformed (image,
                                juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                              (float) area.getHeight() / (float) image.getHeight())
                                    .translated ((float) area.getX(), (float) area.getY()),
                                false);
    }

    // How often the layer was painted; for tests of the cache.
    int paints() const noexcept { return paintCount; }

private:
    juce::Image image;
    Key cachedKey {};
    float cachedScale = 0.0f;
    juce::Rectangle<int> cachedArea;
    bool valid = false;
    int paintCount = 0;
};
} // namespace qvn
