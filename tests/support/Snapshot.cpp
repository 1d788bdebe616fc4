/*
 * Draws components into ARGB images, tiles images into sheets and checks an image against a stored
 * PNG. A check either rewrites the reference or goes through three gates in order: the reference
 * loads, the sizes agree, and few enough pixels differ. A failed gate leaves the actual image in
 * the output folder, and the last one adds a difference image. Both folders are fixed at build
 * time by macros.
 */
#include "Snapshot.h"

#include <cstdlib>

namespace qvn::test
{
namespace
{
    const juce::Colour sheetBackground { 0xff303033 };

    juce::File referenceFolder()
    {
        return juce::File (QVN_SNAPSHOT_DIR);
    }
    juce::File outputFolder()
    {
        return juce::File (QVN_SNAPSHOT_OUTPUT);
    }

    // Exactly "1" turns updating on; unset, empty or any other value means compare.
    bool updatingReferences()
    {
        const auto* flag = std::getenv ("QVN_UPDATE_SNAPSHOTS");
        return flag != nullptr && juce::String (flag) == "1";
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // A FileOutputStream opens an existing file at its end, so without the delete the new PNG
        // would be appended to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // The largest of the four channel differences, not their sum. Colours that differ by 16 in
    // green and 10 in red are 16 apart, which the default tolerance still accepts because the test
    // is strictly greater.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max (
            { std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
              std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
    }

    // `along` is the size in the tiling direction, `across` the other, with a gap around every
    // image. Images of 100x50 and 60x80 in a row with gap 8 give along = 8 + 108 + 68 = 184 and
    // across = 80 + 16 = 96.
    juce::Image compose (std::initializer_list<juce::Image> images, int gap, bool horizontal)
    {
        int along = gap, across = 0;
        for (const auto& image : images)
        {
            along += (horizontal ? image.getWidth() : image.getHeight()) + gap;
            across = std::max (across, horizontal ? image.getHeight() : image.getWidth());
        }
        across += 2 * gap;

        juce::Image sheet (juce::Image::ARGB, horizontal ? along : across, horizontal ? across : along, true);
        juce::Graphics g (sheet);
        g.fillAll (sheetBackground);

        // Advances by the same steps as the sizing loop above, and the two must stay in agreement
        // or images run off the sheet. In that example the second image starts at 8 + 100 + 8 =
        // 116.
        int position = gap;
        for (const auto& image : images)
        {
            g.drawImageAt (image, horizontal ? position : gap, horizontal ? gap : position);
            position += (horizontal ? image.getWidth() : image.getHeight()) + gap;
        }

        return sheet;
    }
} // namespace

// An opaque component's snapshot has no alpha channel; the conversion gives every picture the same
// format. The picture's size is the component's bounds times `scale`.
juce::Image snapshotOf (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale)
        .convertedToFormat (juce::Image::ARGB);
}

juce::Image row (std::initializer_list<juce::Image> images, int gap)
{
    return compose (images, gap, true);
}
juce::Image column (std::initializer_list<juce::Image> images, int gap)
{
    return compose (images, gap, false);
}

::testing::AssertionResult matchesSnapshot (const juce::Image& actual, const juce::String& name,
                                            SnapshotTolerance tolerance)
{
    const auto referenceFile = referenceFolder().getChildFile (name + ".png");

    // Comes before the reference is read, so a missing one or one of another size can be replaced.
    // Nothing is compared in this mode.
    if (updatingReferences())
    {
        if (! writePng (actual, referenceFile))
            return ::testing::AssertionFailure() << "could not write " << referenceFile.getFullPathName();
        return ::testing::AssertionSuccess() << "rewrote " << referenceFile.getFullPathName();
    }

    const auto actualFile = outputFolder().getChildFile (name + ".actual.png");
    const auto diffFile = outputFolder().getChildFile (name + ".diff.png");
    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);

    // A file that is absent or cannot be decoded loads as an invalid image.
    if (! reference.isValid())
    {
        writePng (actual, actualFile);
        return ::testing::AssertionFailure()
               << "no reference " << referenceFile.getFullPathName() << "; the actual image is "
               << actualFile.getFullPathName() << " (QVN_UPDATE_SNAPSHOTS=1 writes references)";
    }

    // The loops below index both images with the actual one's bounds, so they rely on equal sizes.
    if (reference.getBounds() != actual.getBounds())
    {
        writePng (actual, actualFile);
        return ::testing::AssertionFailure() << name << ": size " << actual.getWidth() << "x" << actual.getHeight()
                                             << ", reference " << reference.getWidth() << "x" << reference.getHeight()
                                             << "; actual image " << actualFile.getFullPathName();
    }

    // The difference image: differing pixels in red over a faded copy of the actual image.
    juce::Image diff (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    int differing = 0, largest = 0;

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto distance = channelDistance (a, reference.getPixelAt (x, y));
            // Taken over all pixels, including those within tolerance, for the failure message.
            largest = std::max (largest, distance);

            const bool differs = distance > tolerance.channelTolerance;
            differing += differs ? 1 : 0;
            diff.setPixelAt (x, y, differs ? juce::Colours::red : a.withMultipliedAlpha (0.25f));
        }
    }

    // With the default fraction of 0.0001, a 200x100 image may have 2 of its 20000 pixels differ;
    // a third fails it. The max keeps the divisor above zero.
    const auto fraction = (double) differing / (double) std::max (1, actual.getWidth() * actual.getHeight());
    if (fraction <= tolerance.differingFraction)
        return ::testing::AssertionSuccess();

    // Written on a mismatch alone: a later passing run leaves the older pictures where they are.
    writePng (actual, actualFile);
    writePng (diff, diffFile);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels (" << fraction * 100.0
                                         << " %) differ by more than " << tolerance.channelTolerance << " (largest "
                                         << largest << "); actual " << actualFile.getFullPathName() << ", difference "
                                         << diffFile.getFullPathName();
}
} // namespace qvn::test
