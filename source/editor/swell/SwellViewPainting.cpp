// How the swell view draws itself, back to front: panel and grid, labels, the recording light, the
// tail and its handles, the word (or the input arriving while it records), the rendered swell, the
// swell's envelope with its ticks and handles, the start line, and the caption of the handle under
// the mouse. Waveforms have one column per physical pixel.
#include "SwellView.h"
#include "core/Processor.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace qvn
{
namespace
{
    namespace swell = qvn::swell;

    // Takes its colour from whatever fill `g` holds, so the caller sets the colour first.
    void line (juce::Graphics& g, float x0, float y0, float x1, float y1, float thickness)
    {
        g.drawLine (x0, y0, x1, y1, thickness);
    }

    // A round handle: filled with the display colour, outlined.
    void roundHandle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour outline, float thickness)
    {
        // The outline is centred on the circle's edge, so a handle reaches half a thickness past
        // its radius: radius 4 with thickness 2 covers 5 units from the centre. The fill goes
        // first and hides the curve that passes under the handle.
        const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
        g.setColour (qvn::display);
        g.fillEllipse (circle);
        g.setColour (outline);
        g.drawEllipse (circle, thickness);
    }

    // Physical pixels per design unit where `g` draws now.
    float pixelsPerUnit (juce::Graphics& g)
    {
        // Callers divide by this to get the size of a pixel in design units, so it is kept above
        // zero. At a factor of 2, a pixel is 0.5 units.
        return std::max (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    // Columns of heights 0 … 1, mirrored about `midY`, from `x0` over `width`; at least a pixel high.
    void drawColumns (juce::Graphics& g, const std::vector<float>& columns, float x0, float width, float midY,
                      float reach, float heightScale, float pixel)
    {
        // An empty vector would make this a division by zero; with the floor of 1 the loop below
        // simply draws nothing.
        const auto n = (float) std::max<size_t> (1, columns.size());
        const auto columnWidth = width / n;
        for (size_t i = 0; i < columns.size(); ++i)
        {
            // A scaled height above 1 is cut at full reach: a column of 0.8 with `heightScale` 1.5
            // gives 1.2 and is drawn as 1. The half pixel on each side of `midY` keeps silence
            // visible as a thin line.
            const auto half = std::max (0.5f * pixel, std::min (1.0f, columns[i] * heightScale) * reach);
            g.fillRect (x0 + (float) i * columnWidth, midY - half, columnWidth, 2.0f * half);
        }
    }

    // Maps `t` from 0 to 1 to a point on the envelope. Y grows downwards, so a curve value of 0
    // lies on `baseY` and 1 on `peakY`: with baseY 400 and peakY 100, 0.5 gives 250. The stroked
    // curve and its two middle handles both come from here, which keeps the handles on the line.
    juce::Point<float> onSwell (const swell::Geom& geom, float t)
    {
        return { geom.swellX0 + t * (geom.swellX1 - geom.swellX0),
                 geom.baseY - swell::fadeCurve (geom.fadeShape, t) * (geom.baseY - geom.peakY) };
    }
} // namespace

void SwellView::paint (juce::Graphics& g)
{
    // One read of the parameters and of the engine for the whole picture.
    const auto now = whatWouldShow (shownStatus());
    const auto& parameters = now.parameters;
    const auto& status = now.status;
    drawInDesignUnits (g);
    // Uses the snapshot just taken, so the shapes, the labels and the waveform keys of one paint
    // agree with each other.
    const auto geom = swell::computeGeom (designWidth(), designHeight(), parameters, status);

    paintPanel (g, geom, status, now.lightOn);
    paintTail (g, geom);
    // Goes before paintSwellWaveform, which scales the swell by `waveform.loudest()`:
    // paintWaveform brings that value up to date when the word changes. Swapped, the swell would
    // take its height from the previous word.
    paintWord (g, geom, status);
    paintSwellWaveform (g, geom, status, parameters);
    paintSwell (g, geom);
    paintStartAndCaption (g, geom, parameters);
}

// Runs twice over: on the screen for the frame, and into the cached layer for the inside. The
// layer's key is the view's size alone, so nothing drawn here may depend on a parameter or on the
// engine's status; it would stay as it was until the next resize.
void SwellView::paintBackground (juce::Graphics& g, const Geom& geom) const
{
    const auto w = designWidth();
    const auto h = designHeight();
    const auto& area = geom.area;
    const auto W = area.getWidth();

    g.setGradientFill ({ qvn::display, 0.0f, 0.0f, qvn::display.darker (0.07f), 0.0f, h, false });
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (qvn::swell::border);
    // Half of the 1.2 stroke falls outside its rectangle, so the inset of 0.6 keeps the whole
    // outline within the view.
    g.drawRoundedRectangle (0.6f, 0.6f, std::max (0.0f, w - 1.2f), std::max (0.0f, h - 1.2f), 6.0f, 1.2f);

    if (W > 0.0f)
    {
        g.setColour (qvn::dispGrid.withAlpha ((juce::uint8) 0x73));
        // Three lines at the quarters of the amplitude height. With topY 30 and ampH 250, y comes
        // to 92.5, 155 and 217.5, truncated to 92, 155 and 217 so that each line starts on a whole
        // unit.
        for (int k = 1; k <= 3; ++k)
            g.fillRect (area.getX(), std::trunc (geom.topY + (float) k * geom.ampH / 4.0f), W, 1.0f);
    }

    // Dashed one line at a time: JUCE's dashing runs on from one sub-path into the next.
    g.setColour (qvn::dispGrid.withAlpha ((juce::uint8) 0x8c));
    const float dashes[] { 1.5f, 4.0f };
    for (int k = 1; k <= 4; ++k)
    {
        // Cuts the area into five equal parts: with W 500 the lines stand 100, 200, 300 and 400
        // units from its left edge.
        const auto x = area.getX() + (float) k * W / 5.0f;
        juce::Path vertical, dashed;
        vertical.startNewSubPath (x, geom.topY);
        vertical.lineTo (x, geom.baseY);
        juce::PathStrokeType (0.8f).createDashedStroke (dashed, vertical, dashes, 2);
        g.fillPath (dashed);
    }

    g.setColour (qvn::dispText);
    g.setFont (qvn::makeFont (10.0f, qvn::FontStyle::bold));
    g.drawText ("SWELL", juce::Rectangle<float> (12.0f, 8.0f, std::max (0.0f, w - 24.0f), std::max (0.0f, h - 16.0f)),
                juce::Justification::topLeft, false);
}

void SwellView::paintPanel (juce::Graphics& g, const Geom& geom, const qvn::engine::Status& status, bool lightOn)
{
    const auto w = designWidth();

    // Panel, grid and title depend on the size alone. The rounded frame is drawn as it is; the
    // opaque inside comes from the layer, whose pixels are copied instead of blended.
    const auto inside = designBounds().reduced (8);
    {
        // Restores the clip at the end of this block; otherwise the exclusion would also blank the
        // inside for everything painted later. paintBackground runs in full here, but just the
        // 8-unit rim can change.
        const juce::Graphics::ScopedSaveState frameOnly (g);
        g.excludeClipRegion (inside);
        paintBackground (g, geom);
    }
    // The 8-unit inset clears the 6-unit corner radius, so the gradient fills the whole layer, as
    // `opaque` needs. A smaller inset could take in corners that the rounded fill leaves empty.
    backgroundLayer.draw (g, inside, designBounds(), qvn::LayerCache<juce::Rectangle<int>>::Pixels::opaque,
                          [&] (juce::Graphics& layer) { paintBackground (layer, geom); });

    g.setColour (handles.isActive (Target::reverbType) ? qvn::accent : qvn::dispText.withAlpha ((juce::uint8) 0xd9));
    g.setFont (qvn::makeFont (10.5f, qvn::FontStyle::bold));
    g.drawText (juce::String ("REVERB: ") + swell::typeName (geom.reverbType), geom.typeLabel,
                juce::Justification::centred, false);

    if (status.recording())
    {
        // Colours both the letters and the dot. The dot, 9 units wide and centred 54 from the
        // right edge, ends 3.5 units left of the text box.
        g.setColour (qvn::recRed);
        g.setFont (qvn::makeFont (11.0f, qvn::FontStyle::bold));
        g.drawText ("REC", juce::Rectangle<float> (w - 46.0f, 8.0f, 34.0f, 14.0f), juce::Justification::topRight,
                    false);

        // On for half a second, off for half a second.
        if (lightOn)
            g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre ({ w - 54.0f, 13.5f }));
    }
}

void SwellView::paintTail (juce::Graphics& g, const Geom& geom)
{
    const bool preOn = handles.isActive (Target::preDelayLevel);
    const bool decayOn = handles.isActive (Target::decay);
    const auto baseY = geom.baseY;

    g.setColour (qvn::dispGrid);
    line (g, geom.area.getX(), baseY, geom.right(), baseY, 1.0f);

    // The bar for the pre-delay runs from the tail's peak to the word, two units above the
    // baseline so that both lines show. At a gap of 4 units or less it is left out.
    if (geom.wordX0 - geom.preX > 4.0f)
    {
        g.setColour (qvn::dispGrid.withAlpha ((juce::uint8) (preOn ? 0xb2 : 0x66)));
        line (g, geom.preX, baseY - 2.0f, geom.wordX0, baseY - 2.0f, preOn ? 2.0f : 1.0f);
    }

    // A triangle: from the baseline at `tailStartX` straight to the tail's height at `preX`, then
    // down to the baseline again. With baseY 400 and tailAmp 60 the peak is at y 340.
    juce::Path tail;
    tail.startNewSubPath (geom.tailStartX, baseY);
    tail.lineTo (geom.preX, baseY - geom.tailAmp);
    tail.lineTo (geom.preX, baseY);
    tail.closeSubPath();
    // Either tail handle lights the whole triangle, while each enlarges just its own marker.
    const bool tailOn = decayOn || preOn;
    g.setColour (geom.tailColour.withAlpha ((juce::uint8) (tailOn ? 0x42 : 0x29)));
    g.fillPath (tail);
    g.setColour (geom.tailColour.withAlpha ((juce::uint8) (tailOn ? 0xd9 : 0x80)));
    g.strokePath (tail, { 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });

    const auto side = preOn ? 9.2f : 6.8f;
    // Sits on the triangle's peak, so it moves with both `preX` and the tail's height, and its
    // fill hides the corner beneath. drawRect keeps its line inside the rectangle, so the active
    // square measures 9.2 units overall.
    const auto square = juce::Rectangle<float> (side, side).withCentre ({ geom.preX, baseY - geom.tailAmp });
    g.setColour (qvn::display);
    g.fillRect (square);
    g.setColour (preOn ? qvn::accent2 : qvn::accent2.withAlpha ((juce::uint8) 0xd9));
    g.drawRect (square, preOn ? 2.0f : 1.4f);

    roundHandle (g, { geom.tailStartX, baseY }, decayOn ? 4.2f : 3.0f,
                 decayOn ? qvn::accent2 : qvn::accent2.withAlpha ((juce::uint8) 0xd9), decayOn ? 2.0f : 1.4f);
}

void SwellView::paintWord (juce::Graphics& g, const Geom& geom, const qvn::engine::Status& status)
{
    const bool bodyOn = handles.isActive (Target::body);
    const auto midY = geom.midY();
    const auto ampH = geom.ampH;

    if (geom.wordX1 > geom.wordX0 + 1.0f)
    {
        g.setColour (bodyOn ? qvn::swell::bodyBandActive : qvn::swell::bodyBand);
        g.fillRect (geom.wordX0, midY - 0.3f * ampH, geom.wordX1 - geom.wordX0, 0.6f * ampH);
    }

    // Recording is tested first, so the arriving input takes the place of a capture the status may
    // still report.
    if (status.recording())
    {
        paintLiveInput (g, geom);
    }
    else if (status.hasCapture())
    {
        paintWaveform (g, geom, status);
    }
    else
    {
        g.setColour (qvn::dispText.withAlpha ((juce::uint8) 0x59));
        g.setFont (qvn::makeFont (10.0f));
        g.drawText ("Capture", juce::Rectangle<float> (geom.midX, midY - 8.0f, geom.right() - geom.midX, 16.0f),
                    juce::Justification::centred, false);
    }

    const auto colour = bodyOn ? qvn::swell::bodyLineActive : qvn::swell::bodyLine;
    g.setColour (colour);
    // Drawn after the waveform so that the body's end stays visible over loud columns. It is
    // slightly taller than the band: with ampH 200 the line reaches 64 units either side of
    // `midY`, the band 60.
    line (g, geom.wordX1, midY - 0.32f * ampH, geom.wordX1, midY + 0.32f * ampH, bodyOn ? 2.4f : 1.6f);

    const auto s = bodyOn ? 4.0f : 3.0f;
    // Centred on the line's top end: with `s` at 3 the tab is 6 wide and 3 high.
    const juce::Rectangle<float> tab { geom.wordX1 - s, midY - 0.32f * ampH - s / 2.0f, 2.0f * s, s };
    g.setColour (qvn::display);
    g.fillRect (tab);
    g.setColour (colour);
    g.drawRect (tab, 1.2f);
}

// Exact float comparison is enough: the same inputs give the same values, and a tiny difference
// just costs one redraw. A field added to the key must be added here too, or a change in it would
// leave the old layer standing.
bool SwellView::WaveformLayerKey::operator== (const WaveformLayerKey& other) const noexcept
{
    return generation == other.generation && span == other.span && wordAreaX0 == other.wordAreaX0
           && areaWidth == other.areaWidth && midY == other.midY && ampH == other.ampH && wordX0 == other.wordX0
           && wordX1 == other.wordX1 && swellOnly == other.swellOnly;
}

// Draws straight to `g` without a layer, since the bins keep changing while the recording runs.
// The cost is held down by the clip instead.
void SwellView::paintLiveInput (juce::Graphics& g, const Geom& geom) const
{
    const auto& bins = liveInput.page();
    if (bins.empty())
        return;

    // Only the pixel columns inside what is being redrawn: each tick adds a few at the right.
    const auto pixel = pixelsPerUnit (g);
    const auto width = std::max (1.0f, geom.wordAreaX1 - geom.wordAreaX0);
    const auto pixels = std::max (1, (int) std::ceil (width * pixel));
    const auto clip = g.getClipBounds().toFloat().expanded (1.0f);
    // Turns the clip's edges into pixel indices within the word area. With wordAreaX0 400 and 2
    // pixels per unit, a clip starting at 449 gives pixel 98. The unit added around the clip
    // covers columns cut by its edge.
    const auto firstPixel = std::max (0, (int) std::floor ((clip.getX() - geom.wordAreaX0) * pixel));
    const auto lastPixel = std::min (pixels, (int) std::ceil ((clip.getRight() - geom.wordAreaX0) * pixel));
    // Kept as a fraction, so rounding does not add up across the page and the last pixel ends at
    // the last bin.
    const auto binsPerPixel = (double) swell::LiveWaveform::binsPerPage / (double) pixels;
    const auto reach = swell::columnReach (geom);
    const auto midY = geom.midY();

    g.setColour (qvn::recRed.withAlpha ((juce::uint8) 0xcc));
    for (int p = firstPixel; p < lastPixel; ++p)
    {
        const auto from = (size_t) (p * binsPerPixel);
        // At least one bin per pixel, even when there are more pixels than bins. At 2.5 bins per
        // pixel, pixel 0 takes bins 0 and 1 and pixel 1 takes bins 2 to 4; at 0.5, pixels 0 and 1
        // both show bin 0.
        const auto to = std::min (bins.size(), std::max (from + 1, (size_t) ((p + 1) * binsPerPixel)));
        // Input has not reached this pixel yet. The test must come before max_element, which would
        // otherwise be handed a range beyond the end.
        if (from >= bins.size())
            break;
        const auto level = *std::max_element (bins.begin() + (std::ptrdiff_t) from, bins.begin() + (std::ptrdiff_t) to);
        // Silence still draws a whole pixel row: the input is there, and quiet.
        const auto half = std::max (1.0f / pixel, swell::LiveWaveform::heightOf (level) * reach);
        g.fillRect (geom.wordAreaX0 + (float) p / pixel, midY - half, 1.0f / pixel, 2.0f * half);
    }
}

// Builds a key from the snapshot and hands it to the layer; the engine's buffer and the columns
// are touched just when the layer has to be drawn again.
void SwellView::paintWaveform (juce::Graphics& g, const Geom& geom, const qvn::engine::Status& status)
{
    const auto length = status.capturedLength;
    if (length < 1)
        return;

    WaveformLayerKey key;
    key.generation = status.captureGeneration;
    key.areaWidth = std::max (1.0f, geom.wordAreaX1 - geom.wordAreaX0);
    // The width goes in as physical pixels, which gives one column per pixel. Moving to a display
    // of another scale therefore changes the span, and with it the key.
    key.span = swell::ColumnSpan::of (length, geom.viewLen, status.sampleRate, key.areaWidth * pixelsPerUnit (g));
    key.wordAreaX0 = geom.wordAreaX0;
    key.midY = geom.midY();
    key.ampH = geom.ampH;
    key.wordX0 = geom.wordX0;
    key.wordX1 = geom.wordX1;
    key.swellOnly = geom.swellOnly;

    // Only the strip the columns can reach.
    const auto strip =
        swell::columnsStrip (geom, key.wordAreaX0, key.wordAreaX0 + key.areaWidth).getSmallestIntegerContainer();
    waveformLayer.draw (g, strip, key, qvn::LayerCache<WaveformLayerKey>::Pixels::transparent,
                        [&] (juce::Graphics& layer)
                        {
                            // An arm, a clear or a restore rewrites the capture holding the buffer
                            // claim: it is held while the columns read the capture, which must still
                            // be the one the key names (a new generation brings a new key).
                            const std::vector<float>* read = nullptr;
                            // The pointer outlives the claim without harm: it refers to the column
                            // vector held by `waveform`, not to the capture's samples, and nothing
                            // recomputes that vector before it is drawn.
                            readShown (
                                [&] (const qvn::engine::WordView& view)
                                {
                                    if (view.status.captureGeneration == key.generation && ! view.status.recording())
                                        read = &waveform.get (view.capture, key.generation, key.span);
                                });
                            // The capture changed after the snapshot was taken, or the read did
                            // not run. Columns of another word must not be drawn under this key.
                            if (read == nullptr)
                                return;
                            const auto& columns = *read;
                            const auto outside = qvn::dispText.withAlpha ((juce::uint8) (key.swellOnly ? 0x4c : 0xa0));
                            const auto reach = swell::columnReach (geom);
                            // Taken from the layer's own context, because that is where the
                            // columns land.
                            const auto pixel = 1.0f / pixelsPerUnit (layer);

                            // The body darker than the rest: the columns drawn twice, clipped.
                            layer.setColour (outside);
                            // The columns are already scaled so that the loudest is 1, hence a
                            // `heightScale` of 1: the word fills the reach however quietly it was
                            // captured.
                            drawColumns (layer, columns, key.wordAreaX0, key.areaWidth, key.midY, reach, 1.0f, pixel);
                            const juce::Graphics::ScopedSaveState bodyOnly (layer);
                            // Rounded outwards to whole units, with one unit to spare above and
                            // below, so the clip cuts the columns at the body's sides but not at
                            // their tips.
                            layer.reduceClipRegion (juce::Rectangle<float> (key.wordX0, key.midY - reach - 1.0f,
                                                                            key.wordX1 - key.wordX0,
                                                                            2.0f * reach + 2.0f)
                                                        .getSmallestIntegerContainer());
                            layer.setColour (qvn::swell::waveformBody);
                            drawColumns (layer, columns, key.wordAreaX0, key.areaWidth, key.midY, reach, 1.0f, pixel);
                        });
}

bool SwellView::SwellLayerKey::operator== (const SwellLayerKey& other) const noexcept
{
    return generation == other.generation && span == other.span && x0 == other.x0 && width == other.width
           && midY == other.midY && ampH == other.ampH && height == other.height;
}

void SwellView::paintSwellWaveform (juce::Graphics& g, const Geom& geom, const qvn::engine::Status& status,
                                    const qvn::swell::Parameters& parameters)
{
    // The swell's height is measured against the word, so it needs a capture as well, and during a
    // recording the live input has the display.
    if (! status.hasSwell() || ! status.hasCapture() || status.recording())
        return;

    SwellLayerKey key;
    key.generation = status.swellGeneration;
    key.x0 = geom.renderedX0;
    key.width = std::max (1.0f, geom.swellX1 - geom.renderedX0);
    // The whole swell is stretched from `renderedX0` to `swellX1`, unlike the word, which shows
    // just the end of its capture that fits the view.
    key.span = swell::ColumnSpan::whole (status.swellLength, key.width * pixelsPerUnit (g));
    key.midY = geom.midY();
    key.ampH = geom.ampH;
    // Against the word as drawn: the swell's loudest sample, at its level, over the word's.
    const auto gain = juce::Decibels::decibelsToGain (parameters.swellGainDb);
    // One half of the height; the swell's own loudest value is multiplied in when the columns are
    // drawn. At 0 dB, a word peaking at 0.5 gives 2, and a swell peaking at 0.25 then stands at
    // 0.5, half the word's height. A silent word has nothing to divide by, so 1 is used.
    key.height = waveform.loudest() > 0.0f ? gain / waveform.loudest() : 1.0f;

    const auto reach = swell::columnReach (geom);
    const auto strip = swell::columnsStrip (geom, key.x0, key.x0 + key.width).getSmallestIntegerContainer();
    swellLayer.draw (g, strip, key, qvn::LayerCache<SwellLayerKey>::Pixels::transparent,
                     [&] (juce::Graphics& layer)
                     {
                         // The swell a publish swaps in is read holding the buffer claim, and only
                         // while it is still the one the key names.
                         const std::vector<float>* read = nullptr;
                         readShown (
                             [&] (const qvn::engine::WordView& view)
                             {
                                 if (view.status.swellGeneration == key.generation && view.status.hasSwell())
                                     read = &swellWaveform.get (view.swell, key.generation, key.span);
                             });
                         if (read == nullptr)
                             return;
                         layer.setColour (qvn::accent.withAlpha ((juce::uint8) 0x66));
                         // `swellWaveform.loudest()` is right only after the get() above, so it
                         // cannot be worked out with the key. It needs no place there: it follows
                         // from the generation and the span, which the key holds. A swell louder
                         // than the word is cut at full reach by drawColumns.
                         drawColumns (layer, *read, key.x0, key.width, key.midY, reach,
                                      swellWaveform.loudest() * key.height, 1.0f / pixelsPerUnit (layer));
                     });
}

void SwellView::paintSwell (juce::Graphics& g, const Geom& geom)
{
    juce::Path curve;
    curve.startNewSubPath (geom.swellX0, geom.baseY);
    // Both ends are included, so 65 points make 64 segments and the last one lands exactly on `t`
    // = 1.
    for (int k = 0; k <= 64; ++k)
        curve.lineTo (onSwell (geom, (float) k / 64.0f));

    g.setColour (qvn::accent);
    g.strokePath (curve, { 2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });

    g.setColour (qvn::swell::tick);
    for (const auto x : swell::tickPositions (geom))
        line (g, x, geom.baseY, x, geom.baseY + 7.0f, 1.4f);

    g.setFont (qvn::makeFont (12.0f, qvn::FontStyle::bold));
    g.drawText (geom.lengthLabel, juce::Rectangle<float> (geom.swellX0 - 26.0f, geom.baseY + 2.0f, 52.0f, 13.0f),
                juce::Justification::centred, false);

    // In "Beat" sync the note sets the length: its handle is drawn, dimmed, but does nothing.
    const bool lengthOn = handles.isActive (Target::length);
    // The colour shows the lock and the size shows the activity, so the two are chosen
    // independently.
    roundHandle (g, { geom.swellX0, geom.baseY }, lengthOn ? 4.0f : 2.6f,
                 geom.lengthLocked ? qvn::textDim.withAlpha ((juce::uint8) 0x99) : qvn::accent, lengthOn ? 2.0f : 1.6f);

    // These two handles keep one size and colour; only their position follows the fade shape.
    for (const auto t : { 1.0f / 3.0f, 2.0f / 3.0f })
        roundHandle (g, onSwell (geom, t), 2.6f, qvn::accent, 1.6f);

    const bool volumeOn = handles.isActive (Target::volumeGap);
    roundHandle (g, { geom.swellX1, geom.peakY }, volumeOn ? 4.0f : 2.6f, qvn::accentHi, volumeOn ? 2.0f : 1.6f);
}

void SwellView::paintStartAndCaption (juce::Graphics& g, const Geom& geom, const qvn::swell::Parameters& parameters)
{
    const bool startOn = handles.isActive (Target::start);
    g.setColour (startOn ? qvn::knobStart : qvn::knobStart.withAlpha ((juce::uint8) 0xd9));
    // Marks where the word starts, over the full height of the grid, and is painted after the
    // waveforms so they cannot cover it.
    line (g, geom.wordX0, geom.topY, geom.wordX0, geom.baseY, startOn ? 2.0f : 1.2f);
    // On a plate of the display's colour, so the word's waveform never runs through the letters.
    const auto startFont = qvn::makeFont (10.0f);
    // Normally 4 units right of the line, but held back near the right edge: with the right at 880
    // and wordX0 at 850, the plate starts at 830 instead of 854.
    const auto startBox =
        juce::Rectangle<float> (std::min (geom.right() - 50.0f, geom.wordX0 + 4.0f), geom.topY + 11.0f,
                                startFont.getStringWidthFloat ("START") + 4.0f, 12.0f);
    g.setColour (qvn::display.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (startBox, 2.0f);
    g.setColour (startOn ? qvn::knobStart : qvn::knobStart.withAlpha ((juce::uint8) 0xd9));
    g.setFont (startFont);
    g.drawText ("START", startBox, juce::Justification::centred, false);

    const auto target = handles.shownTarget();
    // No handle to describe, so no caption. This return has to stay after the start line and its
    // label, which are drawn in either case.
    if (target == Target::none)
        return;

    const auto caption = swell::captionFor (target, geom, parameters);
    const auto font = qvn::makeFont (10.0f, qvn::FontStyle::bold);
    // The box is sized from the text's width, so it must be measured in the same font that draws
    // it below.
    const auto box = swell::captionBox (geom, caption.anchor, font.getStringWidthFloat (caption.text));

    g.setColour (qvn::display.darker (0.45f).withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (qvn::accent.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (qvn::swell::captionText);
    g.setFont (font);
    g.drawText (caption.text, box, juce::Justification::centred, false);
}
} // namespace qvn
