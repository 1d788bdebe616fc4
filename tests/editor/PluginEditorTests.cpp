/*
 * Tests the plug-in window: its layout, status line, buttons, keys, About box, accessibility and
 * whole appearance. Most tests pair a real processor, which supplies the parameters, with a fake
 * engine whose shown state the test sets and whose received commands it reads back. Engine state
 * reaches the window on a timer tick, so tests call timerCallback themselves after changing it.
 * Button clicks and dialog callbacks travel as messages and take effect only once pending messages
 * are dispatched. Snapshot tests put the engine and the parameters into a state, then compare the
 * drawn window with a stored picture.
 */
#include "core/Parameters.h"
#include "editor/AboutDialog.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/look/Palette.h"
#include "plugin/PluginProcessor.h"
#include "support/FakeEngine.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace ids = qvn::params::ids;
namespace layout = qvn::layout;
using layout::Slot;

// Sample counts in this file are meant at this rate: 24000 samples are 0.5 s, 72000 are 1.5 s and
// 480000 are 10 s.
constexpr double rate = 48000.0;

// The window of a plug-in whose engine shows what the test sets.
std::unique_ptr<qvn::PluginEditor> windowOver (qvn::PluginProcessor& processor, qvn::test::FakeEngine& engine)
{
    // The window goes on reading the engine at later ticks, so both the processor and the engine
    // passed in must outlive it.
    return std::make_unique<qvn::PluginEditor> (processor, processor.parameters(), processor.core(), engine);
}

struct EditorFixture : ::testing::Test
{
    qvn::PluginProcessor processor;
    qvn::test::FakeEngine engine;
    // Declared last so that it is built after the processor and the engine and destroyed before
    // them.
    std::unique_ptr<qvn::PluginEditor> editor = windowOver (processor, engine);

    void set (const char* id, float plain)
    {
        auto* parameter = processor.parameters().getParameter (id);
        // Tests pass values in the parameter's own unit, while this call expects the normalised 0
        // to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::String status()
    {
        editor->timerCallback();
        return editor->getStatusLabel().getText();
    }
};

TEST (EditorLayout, TheTableListsEverySlotInOrder)
{
    // A slot's number has to equal its row in the table. A slot added to the enumeration but
    // placed elsewhere in the table fails here.
    for (size_t i = 0; i < layout::table().size(); ++i)
        EXPECT_EQ ((size_t) layout::table()[i].slot, i);
}

TEST_F (EditorFixture, EveryBoundFollowsTheDesignTableAtEachSize)
{
    // These sizes keep the 900 by 480 aspect, at scales 1, 2, 0.75 and 4/3, so a scale taken from
    // the width alone holds for the height too.
    const struct
    {
        int width;
        int height;
    } sizes[] = { { 900, 480 }, { 1800, 960 }, { 675, 360 }, { 1200, 640 } };

    for (const auto& size : sizes)
    {
        editor->setSize (size.width, size.height);
        const auto s = (float) size.width / 900.0f;

        for (const auto& entry : layout::table())
        {
            auto* component = editor->componentFor (entry.slot);
            // A slot without a component of its own has no bounds to compare.
            if (component == nullptr)
                continue;

            const auto d = entry.design;
            // Position and size are each rounded on their own, rather than the edges. For the
            // length knob at 0.75, y = 226.5 becomes 226 and the width 67.5 becomes 68, as
            // roundToInt takes halves to the even number.
            const juce::Rectangle<int> expected { juce::roundToInt ((float) d.getX() * s),
                                                  juce::roundToInt ((float) d.getY() * s),
                                                  juce::roundToInt ((float) d.getWidth() * s),
                                                  juce::roundToInt ((float) d.getHeight() * s) };
            EXPECT_EQ (component->getBounds(), expected) << "slot " << (int) entry.slot << " at " << size.width;
            // At scale 1 and 2 the result is also compared without the rounding above, so a
            // mistake in this test's own arithmetic could not hide one in the layout.
            if (size.width == 900)
            {
                EXPECT_EQ (component->getBounds(), d);
            }
            if (size.width == 1800)
            {
                EXPECT_EQ (component->getBounds(), d * 2);
            }
        }
    }

    editor->setSize (675, 360);
    EXPECT_EQ (editor->componentFor (Slot::lengthKnob)->getBounds(), juce::Rectangle<int> (192, 226, 68, 63))
        << "0.75 of (256, 302, 90, 84), halves to the even neighbour";
}

TEST_F (EditorFixture, HostRequestsAreHeldToTheLimitsAndTheAspect)
{
    // The requests are one below the limits, one above them, two of the wrong shape, one that fits
    // exactly (1500 / 800 = 1.875) and one that is off only by whole-pixel rounding (700 / 373 is
    // about 1.877).
    const struct
    {
        int width;
        int height;
    } requests[] = { { 300, 200 }, { 4000, 3000 }, { 1000, 480 }, { 900, 900 }, { 1500, 800 }, { 700, 373 } };

    for (const auto& request : requests)
    {
        // This call goes through the component's constrainer as a host's resize does, whereas
        // setSize would apply any size as given.
        editor->setBoundsConstrained ({ 0, 0, request.width, request.height });
        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_TRUE (w >= 675 && w <= 1800 && h >= 360 && h <= 960) << w << "x" << h;
        // 900 / 480 is 1.875. The tolerance leaves room for width and height being whole pixels.
        EXPECT_NEAR ((double) w / (double) h, 1.875, 0.01) << "asked for " << request.width << "x" << request.height;
    }
}

TEST_F (EditorFixture, TheProjectRemembersTheWindowSize)
{
    editor->setSize (1200, 640);
    juce::MemoryBlock saved;
    // The state is taken while the window is still open, and the window is gone before the second
    // processor loads it, so the size can only come from the saved bytes.
    processor.getStateInformation (saved);
    editor.reset();

    qvn::PluginProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    // The caller owns the editor that is returned. It is declared after its processor, so it is
    // destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> window (reopened.createEditorIfNeeded());
    EXPECT_EQ (window->getWidth(), 1200);
    EXPECT_EQ (window->getHeight(), 640);

    // The size is no parameter: it never reaches the parameter tree, and a second save is the same.
    EXPECT_FALSE (reopened.parameters().state.hasProperty ("editorWidth"));
    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    // Compared byte for byte: loading a project and saving it again must not alter it.
    EXPECT_EQ (again, saved);
}

TEST_F (EditorFixture, BeatSyncFromAutomationSwapsTheLengthKnobWithinOneTick)
{
    auto* lengthKnob = editor->componentFor (Slot::lengthKnob);
    auto* noteSelector = editor->componentFor (Slot::noteSelector);
    EXPECT_TRUE (lengthKnob->isVisible());
    EXPECT_FALSE (noteSelector->isVisible());

    auto* sync = processor.parameters().getParameter (ids::swellSync);
    // Hosts may automate from a thread other than the message thread. Joining makes sure the value
    // is set before messages are dispatched, and then a single tick must be enough to swap the
    // controls.
    std::thread automation ([sync] { sync->setValueNotifyingHost (1.0f); });
    automation.join();
    qvn::test::dispatchPendingMessages();
    editor->timerCallback();

    EXPECT_FALSE (lengthKnob->isVisible());
    EXPECT_TRUE (noteSelector->isVisible());
    EXPECT_TRUE (noteSelector->isEnabled());
    // The label stays in place for both controls; only the knob and the note selector trade
    // places.
    EXPECT_TRUE (editor->componentFor (Slot::lengthLabel)->isVisible());

    // The outline's top edge, half way along, is light blue now.
    const auto image = qvn::test::snapshotOf (*editor);
    // The x is the middle of the length knob, 256 + 90 / 2 = 301, and the y is 20 pixels above the
    // knob's top at 302. These are design coordinates, so they hold only for a window at scale 1.
    const auto pixel = image.getPixelAt (301, 282);
    // The margin of 40 between blue and red tells a blue line from a grey one without fixing its
    // exact shade.
    EXPECT_GT (pixel.getBlue(), pixel.getRed() + 40) << pixel.toDisplayString (true);
}

struct EngineCase
{
    const char* what;
    // Puts the fake engine into the state of this case; it runs after the window has been made.
    std::function<void (qvn::test::FakeEngine&)> arrange;
    const char* status;
    const char* captureCaption;
    bool resetEnabled;
    bool dragEnabled;
    // The last two fields have defaults, so the rows without a swell can leave them out.
    const char* previewCaption = "Preview";
    bool previewEnabled = false;
};

// The length is counted at the file's rate even when a case reports another engine rate. JUCE
// leaves a new buffer's samples undefined, so they have to be cleared.
juce::AudioBuffer<float> silence (double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    audio.clear();
    return audio;
}

TEST_F (EditorFixture, StatusLineAndButtonsFollowTheEngine)
{
    // Ready with a swell: a 2 s capture from 10 s on the timeline, the word 0.5 s in, a 1.5 s swell.
    // The swell starts at 9 s; at the default 120 bpm in 4/4 a bar lasts 2 s, so the file starts a
    // bar before the one holding 9 s: bar 4, at 6 s.
    const auto ready = [] (int wordStart, double engineRate)
    {
        // The values are captured by copy, because the returned function runs long after the outer
        // call has ended.
        return [wordStart, engineRate] (qvn::test::FakeEngine& fake)
        {
            fake.showFinishedCapture (silence (2.0), engineRate, 24000, 72000);
            // Replaces the word position just given to the capture, so that -1 can stand for a
            // capture whose word position is unknown. The status line then shows a question mark.
            fake.shown.wordStart = wordStart;
            fake.shown.captureStartTL = 480000;
        };
    };

    // Times are samples divided by the engine's rate. With a rate of 0 no time can be worked out,
    // so the status falls back to a question mark for the word and 0.00 s for the tail and leaves
    // out the bar, yet the buttons stay enabled.
    const EngineCase cases[] = {
        { "empty", [] (qvn::test::FakeEngine&) {}, "Empty \xe2\x80\x94 ready to record", "Capture", false, false },
        { "recording, no word yet",
          [] (qvn::test::FakeEngine& e) { e.showRecording (rate, (int) (1.3 * rate), false); },
          "Recording... waiting for first word  1.30 s", "Stop \xe2\x96\xa0", false, false },
        { "recording, word found", [] (qvn::test::FakeEngine& e) { e.showRecording (rate, (int) (2.25 * rate), true); },
          "Word detected, finishing... 2.25 s", "Stop \xe2\x96\xa0", false, false },
        { "captured, no swell", [] (qvn::test::FakeEngine& e) { e.showFinishedCapture (silence (2.0), rate, 24000); },
          "Ready \xe2\x80\x94 word @ 0.50 s (move word later for a tail)", "Capture", true, false },
        { "ready", ready (24000, rate),
          "Ready \xe2\x80\x94 word @ 0.50 s, tail 1.50 s  \xc2\xb7  drag WAV @ bar 4 (6.00 s)", "Capture", true, true,
          "Preview", true },
        { "ready, no word position", ready (-1, rate),
          "Ready \xe2\x80\x94 word @ ?, tail 1.50 s  \xc2\xb7  drag WAV @ bar 4 (6.00 s)", "Capture", true, true,
          "Preview", true },
        { "ready, rate 0", ready (24000, 0.0), "Ready \xe2\x80\x94 word @ ?, tail 0.00 s", "Capture", true, true,
          "Preview", true },
        { "previewing, 0.25 s into a take of 2.5 s",
          [ready] (qvn::test::FakeEngine& e)
          {
              ready (24000, rate) (e);
              // At 48 kHz, 120000 samples read as 2.50 s and 12000 as 0.25 s. A running preview
              // takes over the status line and turns the Preview caption into Stop.
              e.shown.previewLength = 120000;
              e.shown.previewPosition = 12000;
          },
          "Preview \xe2\x80\x94 0.25 s of 2.50 s", "Capture", true, true, "Stop \xe2\x96\xa0", true },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own processor, engine and window, so no caption or enabled state
        // carries over from the row before.
        qvn::PluginProcessor fresh;
        qvn::test::FakeEngine freshEngine;
        const auto window = windowOver (fresh, freshEngine);
        c.arrange (freshEngine);
        window->timerCallback();

        EXPECT_EQ (window->getStatusLabel().getText(), juce::String::fromUTF8 (c.status)) << c.what;
        EXPECT_EQ (window->getCaptureButton().getButtonText(), juce::String::fromUTF8 (c.captureCaption)) << c.what;
        EXPECT_EQ (window->getResetButton().isEnabled(), c.resetEnabled) << c.what;
        EXPECT_EQ (window->getDragButton().isEnabled(), c.dragEnabled) << c.what;
        // Capture can be clicked in each of these states, since the same button both starts and
        // stops a recording.
        EXPECT_TRUE (window->getCaptureButton().isEnabled()) << c.what;
        EXPECT_EQ (window->getPreviewButton().getButtonText(), juce::String::fromUTF8 (c.previewCaption)) << c.what;
        EXPECT_EQ (window->getPreviewButton().isEnabled(), c.previewEnabled) << c.what;
    }
}

TEST_F (EditorFixture, TheDragButtonSaysWhyItIsOff)
{
    qvn::PluginProcessor fresh;
    qvn::test::FakeEngine fake;
    const auto window = windowOver (fresh, fake);

    // A 50 ms swell that would end 500 ms after a word at the very end of a 2 s capture: it would
    // start after the captured audio.
    fake.showFinishedCapture (silence (2.0), rate, 94000, 2400);
    // The word is at 94000 / 48000 = 1.958 s. A gap of -0.5 s puts the swell's end at 2.458 s and
    // its start, 50 ms earlier, at 2.408 s, beyond the 2 s of audio.
    fake.shown.gapSeconds = -0.5;
    window->timerCallback();
    EXPECT_FALSE (window->getDragButton().isEnabled());
    EXPECT_TRUE (window->getDragButton().getTooltip().startsWith ("Nothing to drag: the swell would start after"));

    // With no gap the swell ends at the word and starts at about 1.908 s, inside the capture, so
    // the next tick enables the button and changes its tooltip.
    fake.shown.gapSeconds = 0.0;
    window->timerCallback();
    EXPECT_TRUE (window->getDragButton().isEnabled());
    EXPECT_TRUE (window->getDragButton().getTooltip().startsWith ("Drag the swell"));
}

TEST_F (EditorFixture, ButtonsSendTheirCommands)
{
    using qvn::engine::Command;
    editor->getCaptureButton().triggerClick();
    // triggerClick only posts the click, so nothing has been sent until the messages are
    // dispatched.
    qvn::test::dispatchPendingMessages();
    EXPECT_EQ (engine.posted, (std::vector<Command> { Command::arm }));

    // The test runs no tick of its own before this click: what it sends must follow the engine's
    // state at that moment, not the caption shown.
    engine.showRecording (rate, 1000, false);
    editor->getCaptureButton().triggerClick();
    qvn::test::dispatchPendingMessages();
    EXPECT_EQ (engine.posted, (std::vector<Command> { Command::arm, Command::stop }));

    engine.showFinishedCapture (silence (1.0), rate, 1000);
    // Reset is enabled by the tick that sees a finished capture, and a disabled button ignores the
    // click.
    editor->timerCallback();
    editor->getResetButton().triggerClick();
    qvn::test::dispatchPendingMessages();
    // The list is never emptied in this test, so comparing all of it also shows that no click sent
    // a command twice.
    EXPECT_EQ (engine.posted, (std::vector<Command> { Command::arm, Command::stop, Command::clear }));
}

// A click on Preview asks for a preview, or ends the one playing; with nothing to hear it asks nothing.
TEST_F (EditorFixture, PreviewAsksToStartAndToStop)
{
    // What one click asks: nothing, or a start (true) or a stop (false).
    const auto click = [&]
    {
        // Emptied first, so the result holds only what this one click asked for.
        engine.previewRequests.clear();
        // The tick brings the button's enabled state up to date with the engine before it is
        // clicked.
        editor->timerCallback();
        editor->getPreviewButton().triggerClick();
        qvn::test::dispatchPendingMessages();
        return engine.previewRequests;
    };

    EXPECT_EQ (click(), std::vector<bool>()) << "nothing to preview";
    engine.showFinishedCapture (silence (2.0), rate, 24000, 72000);
    EXPECT_EQ (click(), std::vector<bool> { true });
    // A preview length together with a position inside it means that a preview is playing, so the
    // same button now asks for a stop.
    engine.shown.previewLength = 96000;
    engine.shown.previewPosition = 100;
    EXPECT_EQ (click(), std::vector<bool> { false });
}

// The key reaches the window's top-level component, whatever holds the editor: the editor alone,
// or a host's frame around it. Every other key (the space bar above all) is left to whoever is next.
TEST_F (EditorFixture, PreviewKeyWorksWhileTheWindowHasTheKeyboard)
{
    engine.showFinishedCapture (silence (2.0), rate, 24000, 72000);

    juce::Component hostFrame;
    hostFrame.setSize (900, 480);
    // The bare editor comes first; the second round makes it a child of the frame, which is then
    // the window on the desktop.
    for (const bool framed : { false, true })
    {
        SCOPED_TRACE (framed ? "inside a host's frame" : "the editor alone");
        juce::Component& window = framed ? hostFrame : static_cast<juce::Component&> (*editor);
        if (framed)
            hostFrame.addAndMakeVisible (*editor);

        engine.previewRequests.clear();
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        // A native window may need some messages before it shows. Going on without a peer would
        // dereference null below, so a failure ends the test here.
        ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return editor->isShowing() && window.getPeer() != nullptr; }));
        auto* peer = window.getPeer();
        // The return value says whether the key was used up. False lets the host have it, which
        // the space bar needs for starting and stopping the transport; P together with Ctrl is
        // passed on in the same way.
        EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_TRUE (engine.previewRequests.empty());
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('p')));
        EXPECT_EQ (engine.previewRequests, std::vector<bool> { true });

        // Takes the window off the desktop, so the editor can join the frame in the next round.
        window.removeFromDesktop();
    }
    // The frame is local and goes before the fixture's editor. Removing the child does not delete
    // it; the fixture's pointer still owns it.
    hostFrame.removeChildComponent (editor.get());
}

struct StateChangeCounter final : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts only notices about state outside the parameters, the kind that tells a host its
        // project needs saving. Other processor changes arrive through this same call and are not
        // counted.
        changes += details.nonParameterStateChanged ? 1 : 0;
    }
};

TEST_F (EditorFixture, EachStopOrClearTellsTheHostOnce)
{
    StateChangeCounter host;
    processor.addListener (&host);

    editor->timerCallback();
    EXPECT_EQ (host.changes, 0);

    engine.stateChanged = true; // a capture stopped
    editor->timerCallback();
    // The first tick uses up the engine's flag, so a second one without a new change must not tell
    // the host again.
    editor->timerCallback();
    EXPECT_EQ (host.changes, 1);

    engine.stateChanged = true; // and was cleared
    editor->timerCallback();
    EXPECT_EQ (host.changes, 2);

    // The counter is local while the processor belongs to the fixture, so it has to be removed
    // before it goes out of scope.
    processor.removeListener (&host);
}

TEST_F (EditorFixture, LogoOpensAboutOnlyInsideItsAreaAndAfterItWasDrawn)
{
    // The top left corner of the logo's area, which itself counts as inside.
    const juce::Point<float> corner { 686.0f, 442.0f };
    const auto click = [this] (juce::Point<float> at)
    {
        // The event is built by hand and passed straight to the editor, with the position in the
        // editor's own coordinates, so no real pointer or window is needed.
        editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f,
                                             0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time(), at,
                                             juce::Time(), 1, false));
    };

    click (corner);
    EXPECT_EQ (editor->getAboutWindow(), nullptr) << "before the first paint";

    // Taken only for its side effect: painting the window sets the logo's area.
    qvn::test::snapshotOf (*editor);
    EXPECT_EQ (editor->getLogoArea(), juce::Rectangle<int> (686, 442, 176, 26));

    // One point for each of three edges. The area ends at 686 + 176 = 862 and 442 + 26 = 468, and
    // both of those already count as outside, as does 685 on the left.
    for (const auto outside : { juce::Point<float> { 862.0f, 450.0f }, { 700.0f, 468.0f }, { 685.0f, 450.0f } })
    {
        click (outside);
        EXPECT_EQ (editor->getAboutWindow(), nullptr) << outside.toString();
    }

    click (corner);
    ASSERT_NE (editor->getAboutWindow(), nullptr);
    EXPECT_EQ (editor->getAboutWindow()->getNumButtons(), 1) << "Close alone: this program has no documents";
    EXPECT_EQ (&editor->getAboutWindow()->getLookAndFeel(), &editor->getLookAndFeel()) << "the plug-in's look";
    EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::snapshotOf (*editor->getAboutWindow()), "about_box"));

    // Escape is Close: the dialog goes, by its own callback.
    static_cast<juce::Component*> (editor->getAboutWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog is closed through a message, so the editor lets go of it only after the dispatch.
    qvn::test::dispatchPendingMessages();
    EXPECT_EQ (editor->getAboutWindow(), nullptr);

    // Closing the editor with the dialog open deletes the dialog; its callback then does nothing.
    click (corner);
    ASSERT_NE (editor->getAboutWindow(), nullptr);
    editor.reset();
    // Gives a callback that is still waiting the chance to run after the editor is gone; the test
    // passes if that does no harm.
    qvn::test::dispatchPendingMessages();
}

TEST (AboutDocuments, EachFormatLooksInsideItsOwnBundle)
{
    const juce::File root ("/plugins");
    // The test creates none of these files, so the folder has to follow from the path and the
    // format alone. In VST3 and Audio Unit bundles it lies next to the binary's folder, in LV2
    // next to the binary itself.
    const struct
    {
        juce::AudioProcessor::WrapperType wrapper;
        juce::File executable;
        juce::File folder;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, root.getChildFile ("Quorvane.vst3/Contents/x86_64-linux/Quorvane.so"),
          root.getChildFile ("Quorvane.vst3/Contents/Resources") },
        { juce::AudioProcessor::wrapperType_LV2, root.getChildFile ("Quorvane.lv2/Quorvane.so"),
          root.getChildFile ("Quorvane.lv2/Resources") },
        { juce::AudioProcessor::wrapperType_AudioUnit, root.getChildFile ("Quorvane.component/Contents/MacOS/Quorvane"),
          root.getChildFile ("Quorvane.component/Contents/Resources") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qvn::about::documentFolder (c.wrapper, c.executable), c.folder) << c.executable.getFullPathName();

    // The application and a CLAP (one file, whose wrapper JUCE does not know) use the data folder.
    const auto standalone =
        qvn::about::documentFolder (juce::AudioProcessor::wrapperType_Standalone, root.getChildFile ("bin/Quorvane"));
    // The data folder differs from machine to machine, so only its name, and that it lies outside
    // the install root, can be checked.
    EXPECT_EQ (standalone.getFileName(), "Quorvane");
    EXPECT_FALSE (standalone.isAChildOf (root)) << "not next to the installed binary";
    EXPECT_EQ (qvn::about::documentFolder (juce::AudioProcessor::wrapperType_Undefined,
                                           root.getChildFile (".clap/Quorvane.clap")),
               standalone);
}

TEST (AboutDocuments, OnlyDocumentsThatExistAreOffered)
{
    // This only picks an unused name; nothing exists there until the folder is created.
    const auto folder = juce::File::createTempFile ("about");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile (qvn::about::quickStart).replaceWithText ("Quick start");
    folder.getChildFile (qvn::about::manual).createDirectory(); // a folder of that name is no document

    EXPECT_EQ (qvn::about::document (folder, qvn::about::quickStart), folder.getChildFile (qvn::about::quickStart));
    EXPECT_FALSE (qvn::about::document (folder, qvn::about::manual).has_value());
    // A missing folder gives an empty answer rather than a path that leads nowhere.
    EXPECT_FALSE (qvn::about::document (folder.getChildFile ("missing"), qvn::about::quickStart).has_value());

    // The About box offers what is there, and nothing else (no web page).
    const auto offered = qvn::about::documents (folder);
    // Must hold before the first entry is read, so a wrong count ends the test instead of indexing
    // past the end.
    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0].label, "Quick Start");
    // The folder has to go first, because a file cannot take its name while it exists.
    folder.getChildFile (qvn::about::manual).deleteRecursively();
    folder.getChildFile (qvn::about::manual).replaceWithText ("Manual");
    const auto both = qvn::about::documents (folder);
    ASSERT_EQ (both.size(), 2u);
    // The manual comes second, so the order of the list does not depend on which document was
    // created first.
    EXPECT_EQ (both[1].label, "Manual");
    EXPECT_EQ (both[1].file, folder.getChildFile (qvn::about::manual));
    EXPECT_TRUE (qvn::about::documents (folder.getChildFile ("missing")).empty());
    folder.deleteRecursively();
}

// --- The whole window ----------------------------------------------------------------------------

struct WindowSnapshots : EditorFixture
{
    // Shows a finished capture holding a synthetic spoken word, with a swell rendered from the
    // current settings. It returns void because the ASSERT macros of GoogleTest require that.
    void captureSpokenWord()
    {
        const auto word = qvn::test::spokenWord ("morning", rate);
        ASSERT_GT (word.getNumSamples(), 0);
        // Room before the word for the whole 1.5 s swell.
        const auto lead = (int) (1.6 * rate);
        const auto audio = qvn::test::withSilenceAround (word, 2, lead, (int) (0.35 * rate));
        // The lead is where the word's buffer begins, and trueOnset adds the offset of the sound
        // within it. With 76800 samples of lead and a swell of 72000, the swell starts at least
        // 0.1 s into the capture.
        engine.showFinishedCapture (audio, rate, lead + qvn::test::trueOnset (word), (int) (1.5 * rate));
        engine.shown.captureStartTL = 480000;
        set (ids::bodyMs, 400.0f);
        // The settings are read at this moment, so the body time has to be set before it. A test
        // that later changes what shapes the swell must render again.
        engine.renderSwell (processor.core().currentSettings());
    }

    void expectWindow (const char* name, std::initializer_list<int> widths = { 900, 1800 })
    {
        // A fixed clock stops the blinking light from making the picture depend on when the test
        // runs.
        editor->getSwellView().millisecondClock = qvn::test::clockWithTheLightOn;
        for (const auto width : widths)
        {
            // Multiplying first matters in whole numbers: 675 * 480 / 900 gives 360, while 480 /
            // 900 alone would be 0.
            editor->setSize (width, width * 480 / 900);
            editor->timerCallback();
            // Each width has its own picture, named for example window_ready_900.
            EXPECT_TRUE (qvn::test::matchesSnapshot (qvn::test::snapshotOf (*editor),
                                                     juce::String (name) + "_" + juce::String (width)));
        }
    }
};

TEST_F (WindowSnapshots, Empty)
{
    expectWindow ("window_empty");
}

TEST_F (WindowSnapshots, Recording)
{
    engine.showRecording (rate, (int) (1.3 * rate), false);
    // The input has 0.6 s of silence before the word, so the live view shows both a flat part and
    // a sound.
    engine.showLiveInput (
        qvn::test::withSilenceAround (qvn::test::spokenWord ("morning", rate), 2, (int) (0.6 * rate), 0));
    expectWindow ("window_recording");
}

TEST_F (WindowSnapshots, ReadyWithASpokenWord)
{
    captureSpokenWord();
    expectWindow ("window_ready");
}

TEST_F (WindowSnapshots, Previewing)
{
    captureSpokenWord();
    // The position of 0.8 s in a preview of 2.4 s puts playback a third of the way through.
    engine.shown.previewLength = (int) (2.4 * rate);
    engine.shown.previewPosition = (int) (0.8 * rate);
    expectWindow ("window_previewing");
}

TEST_F (WindowSnapshots, BeatSync)
{
    captureSpokenWord();
    set (ids::swellSync, 1.0f);
    set (ids::swellNote, 3.0f);
    engine.renderSwell (processor.core().currentSettings()); // the swell the note's length makes
    // The note selector's labels at the smallest and the largest window.
    expectWindow ("window_beat_sync", { 675, 900, 1800 });
}

TEST_F (WindowSnapshots, RenderingTheFirstSwell)
{
    captureSpokenWord();
    // The helper has already rendered a swell. A length of 0 with rendering switched on shows the
    // state before the first one is ready.
    engine.shown.swellLength = 0;
    engine.shown.rendering = true;
    expectWindow ("window_rendering", { 900 });
}

// What a producer types into a knob's value box, and what it then reads.
TEST_F (EditorFixture, KnobsReadAndTakeValuesWithTheirUnits)
{
    using qvn::layout::Slot;
    // The typed unit counts, not the knob's own: 2.5 s in a millisecond knob gives 2500, and 1500
    // ms in a seconds knob gives 1.5. The rows run in order on one window, so the last one expects
    // the -3 dB set by the second.
    const struct
    {
        Slot knob;
        const char* id;
        const char* typed;
        float value;
        const char* reads;
    } cases[] = {
        { Slot::lengthKnob, ids::swellMs, "2.5 s", 2500.0f, "2500 ms" },
        { Slot::levelKnob, ids::swellGainDb, "-3", -3.0f,
          "\xe2\x88\x92"
          "3.0 dB" },
        { Slot::gapKnob, ids::gapMs, "40ms", 40.0f, "+40 ms" },
        { Slot::decayKnob, ids::decaySec, "1500 ms", 1.5f, "1.50 s" },
        { Slot::sensitivitySlider, ids::sensitivity, "70 %", 70.0f, "70 %" },
        { Slot::levelKnob, ids::swellGainDb, "loud", -3.0f,
          "\xe2\x88\x92"
          "3.0 dB" }, // not a value: unchanged
    };
    for (const auto& c : cases)
    {
        auto& knob = *dynamic_cast<juce::Slider*> (editor->componentFor (c.knob));
        // Converts and sets as the value box does. The notification is synchronous, so the
        // parameter already has the new value when the next line reads it; text that is no number
        // has to convert to the knob's current value.
        knob.setValue (knob.getValueFromText (c.typed), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue (c.id)->load(), c.value) << c.typed;
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), juce::String::fromUTF8 (c.reads)) << c.typed;
    }
}

TEST_F (WindowSnapshots, SwellOnly)
{
    captureSpokenWord();
    set (ids::mode, 1.0f);
    set (ids::lowCutOn, 1.0f);
    set (ids::reverbType, 2.0f);
    expectWindow ("window_swell_only");
}
} // namespace

namespace
{
// Lists a component and everything below it, parents before children. The pointers are not owned
// and hold only as long as the tree is left alone, so any resize belongs before the call.
void collect (juce::Component& component, std::vector<juce::Component*>& all)
{
    all.push_back (&component);
    for (auto* child : component.getChildren())
        collect (*child, all);
}

TEST_F (EditorFixture, NoControlKeepsTheKeyboardFromTheHost)
{
    editor->setSize (1350, 720); // value boxes are made anew at a new size
    std::vector<juce::Component*> all;
    collect (*editor, all);

    for (auto* component : all)
    {
        // Both flags count: the first lets a component take the focus at all, the second lets a
        // mouse click give it. Either could draw keys away from the host's shortcuts.
        EXPECT_FALSE (component->getWantsKeyboardFocus()) << typeid (*component).name();
        EXPECT_FALSE (component->getMouseClickGrabsKeyboardFocus()) << typeid (*component).name();
    }
}

TEST_F (EditorFixture, ScreenReadersHearEveryControlAndWhatTheViewsShow)
{
    std::vector<juce::Component*> all;
    collect (*editor, all);
    int named = 0;
    // The title is the name a screen reader speaks for a component.
    for (auto* component : all)
        named += component->getTitle().isNotEmpty() ? 1 : 0;
    // At least 15 are expected. It is a lower bound, because other components may have titles too.
    EXPECT_GE (named, 8 + 5 + 2) << "the knobs, the selectors and the two views";

    // Asked the way a screen reader's bridge asks once the window is on screen.
    const auto valueOf = [] (juce::Component* component)
    {
        // Handlers are made directly, as the window is not on screen here. The text is returned by
        // value, so it outlives the handler; a component of another type, or one without a value,
        // gives "(none)".
        std::unique_ptr<juce::AccessibilityHandler> handler;
        if (auto* selector = dynamic_cast<qvn::SegmentSelector*> (component))
            handler = selector->createAccessibilityHandler();
        else if (auto* filter = dynamic_cast<qvn::FilterView*> (component))
            handler = filter->createAccessibilityHandler();
        else if (auto* swell = dynamic_cast<qvn::SwellView*> (component))
            handler = swell->createAccessibilityHandler();
        return handler != nullptr && handler->getValueInterface() != nullptr
                   ? handler->getValueInterface()->getCurrentValueAsString()
                   : juce::String ("(none)");
    };

    set (ids::mode, 1.0f);
    EXPECT_EQ (valueOf (editor->componentFor (Slot::modeSelector)), "Swell Only");
    set (ids::lowCutOn, 1.0f);
    EXPECT_EQ (valueOf (editor->componentFor (Slot::filterView)), "Low cut 100 Hz, 12 dB; High cut off");
    // Only the beginning is compared, so the rest of the spoken text may change without breaking
    // this test.
    EXPECT_TRUE (
        valueOf (editor->componentFor (Slot::swellView)).startsWith ("Swell 1.5 s, gap 0 ms, level 0.0 dB, PLATE"));
}
} // namespace

namespace
{
TEST_F (EditorFixture, DoubleClickOnAKnobReturnsItToItsDefault)
{
    set (ids::decaySec, 6.5f);
    auto* decay = dynamic_cast<juce::Slider*> (editor->componentFor (Slot::decayKnob));
    ASSERT_NE (decay, nullptr);
    // Makes sure the knob has followed the parameter away from its default; otherwise the double
    // click would have nothing to undo.
    EXPECT_NEAR (decay->getValue(), 6.5, 0.001);

    const auto centre = decay->getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The knob is handed the event directly, with a click count of 2 at its centre, so the test
    // does not depend on double-click timing.
    decay->mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                               juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               decay, decay, now, centre, now, 2, false));

    // Read from the parameter rather than the knob, which shows that the reset reached the
    // processor and not just the display.
    EXPECT_NEAR (processor.parameters().getRawParameterValue (ids::decaySec)->load(), 2.0f, 0.001f)
        << "the parameter's default";
}
} // namespace
