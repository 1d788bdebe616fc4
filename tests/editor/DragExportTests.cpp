// Dragging the swell out of the window: the 6-pixel threshold, one file per gesture, and, in a real
// X window under the virtual display, the file offered to another application's drop target.
#include "core/ExportFolder.h"
#include "core/PluginState.h"
#include "core/SwellExport.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Mouse.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef QVN_XDND_RECEIVER
#error "QVN_XDND_RECEIVER must name the test's drop target program"
#endif

namespace
{
constexpr double rate = 48000.0;

// A prepared processor whose project held a two-second take with a word half a second in; its
// swell rendered and swapped in by blocks of silence.
struct ProcessorWithASwell
{
    qvn::PluginProcessor processor;

    ProcessorWithASwell()
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> take (2, (int) (2.0 * rate));
        take.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (int) (0.5 * rate); i < take.getNumSamples(); ++i)
                take.setSample (ch, i,
                                0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
        auto xml = processor.parameters().copyState().createXml();
        qvn::state::appendCapture (*xml, take, take.getNumSamples(), rate, (std::int64_t) (8.0 * rate));
        juce::MemoryBlock blob;
        qvn::state::writeBlob (*xml, blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 5000 && ! processor.core().status().hasSwell(); ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    ~ProcessorWithASwell() { processor.releaseResources(); }
};

std::unique_ptr<qvn::PluginEditor> openEditor (qvn::PluginProcessor& processor)
{
    std::unique_ptr<qvn::PluginEditor> editor (dynamic_cast<qvn::PluginEditor*> (processor.createEditorIfNeeded()));
    editor->timerCallback();
    return editor;
}

// Short drags write nothing; the drag that reaches 6 pixels writes one file, and the rest of that
// press writes nothing more. (A second drag while the system's drag runs is the real window's test.)
TEST (DragExport, SixPixelsWriteOneFilePerGesture)
{
    ProcessorWithASwell rig;
    ASSERT_GT (rig.processor.core().status().swellLength, 0) << "no swell";
    auto editor = openEditor (rig.processor);
    auto& button = editor->getDragButton();
    ASSERT_TRUE (button.isEnabled());

    int written = 0;
    juce::Array<juce::File> files;
    const auto provider = button.fileProvider;
    button.fileProvider = [&]
    {
        ++written;
        files.add (provider());
        return files.getLast();
    };

    qvn::test::Mouse mouse (button);
    const juce::Point<float> from { 20.0f, 10.0f };
    mouse.down (from);
    for (const float dx : { 1.0f, 3.0f, 5.0f })
        mouse.drag (from.translated (dx, 0.0f));
    EXPECT_EQ (written, 0) << "below 6 pixels";

    mouse.drag (from.translated (6.0f, 0.0f));
    EXPECT_EQ (written, 1);
    for (const float dx : { 12.0f, 40.0f })
        mouse.drag (from.translated (dx, 0.0f));
    EXPECT_EQ (written, 1) << "further movement in the same press";

    // Off screen the system drag cannot start: nothing waits for its end, so the next press drags.
    EXPECT_FALSE (button.isDragInProgress());
    mouse.up (from.translated (40.0f, 0.0f));
    mouse.down (from);
    mouse.drag (from.translated (0.0f, 8.0f));
    EXPECT_EQ (written, 2) << "the next press";
    mouse.up (from.translated (0.0f, 8.0f));

    mouse.down (from, juce::ModifierKeys::rightButtonModifier);
    mouse.drag (from.translated (0.0f, 20.0f));
    EXPECT_EQ (written, 2) << "a right-button drag";
    for (const auto& file : files)
        file.deleteFile();
}

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return "could not start " + command[0];
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10'000);
    return output;
}

// Moves the real pointer (no button change), then lets the window see the motion.
void movePointerTo (juce::Point<int> at)
{
    run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
    qvn::test::runMessagesFor (150);
}

TEST (DragExport, ARealDragOffersTheFileToAnotherApplication)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display (the test command provides Xvfb)";

    ProcessorWithASwell rig;
    ASSERT_GT (rig.processor.core().status().swellLength, 0) << "no swell";
    auto editor = openEditor (rig.processor);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));
    qvn::test::runMessagesFor (300); // mapped and drawn

    const juce::Rectangle<int> target { 40, 600, 320, 200 };
    juce::ChildProcess receiver;
    ASSERT_TRUE (receiver.start ({ QVN_XDND_RECEIVER, juce::String (target.getX()), juce::String (target.getY()),
                                   juce::String (target.getWidth()), juce::String (target.getHeight()), "20" },
                                 juce::ChildProcess::wantStdOut));
    char ready[6] {};
    ASSERT_EQ (receiver.readProcessOutput (ready, 6), 6);
    ASSERT_EQ (juce::String (ready, 6), "ready\n");

    auto& button = editor->getDragButton();
    int written = 0;
    const auto provider = button.fileProvider;
    button.fileProvider = [&]
    {
        ++written;
        return provider();
    };
    const auto start = button.getScreenBounds().getCentre();
    // Each step waits until the window has seen it: on a busy machine events arrive late.
    movePointerTo (start);
    ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return button.isMouseOver(); })) << "the pointer never got there";
    run ({ "xdotool", "mousedown", "1" });
    ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return button.isDown(); })) << "the press never arrived";
    movePointerTo (start.translated (10, 0)); // past the threshold, still over the button
    ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return button.isDragInProgress(); }))
        << "the system drag did not start";

    // Onto the target, and a few moves inside it, each answered before the next.
    for (const auto step : { 0, 6, 12 })
        movePointerTo (target.getCentre().translated (step, step));
    qvn::test::runMessagesFor (300); // the target's answer to the last move
    run ({ "xdotool", "mouseup", "1" });

    for (int i = 0; i < 100 && receiver.isRunning(); ++i)
        qvn::test::runMessagesFor (50);
    const auto output = receiver.readAllProcessOutput();
    receiver.waitForProcessToFinish (1000);
    qvn::test::runMessagesFor (200);

    const auto uris = output.fromFirstOccurrenceOf ("uri-list:\n", false, false);
    ASSERT_TRUE (output.contains ("types:") && output.contains ("text/uri-list")) << output;
    ASSERT_TRUE (uris.startsWith ("file://")) << output;
    const juce::File dropped (
        uris.fromFirstOccurrenceOf ("file://", false, false).upToFirstOccurrenceOf ("\r", false, false));
    EXPECT_TRUE (dropped.existsAsFile()) << dropped.getFullPathName();
    EXPECT_TRUE (qvn::exporting::isExportFileName (dropped.getFileName())) << dropped.getFileName();
    EXPECT_EQ (dropped.getParentDirectory(),
               qvn::exporting::privateExportFolder (qvn::exporting::FolderPlaces::ofThisUser()).folder);
    EXPECT_FALSE (button.isDragInProgress()) << "the end of the drag was reported";
    EXPECT_EQ (written, 1);

    // What was dragged is the export core's file for the same state, byte for byte.
    const auto folder = juce::File::createTempFile ("export");
    folder.createDirectory();
    juce::MemoryBlock draggedBytes, coreBytes;
    dropped.loadFileAsData (draggedBytes);
    qvn::exporting::writeExportFile (rig.processor.core(), qvn::exporting::BarGrid::of (rig.processor.core()), folder)
        .file.loadFileAsData (coreBytes);
    EXPECT_GT (draggedBytes.getSize(), 44u);
    EXPECT_EQ (draggedBytes, coreBytes);
    folder.deleteRecursively();

    dropped.deleteFile();
    editor.reset();
}
} // namespace
