// What validators and careless hosts do to a window: open and close it while audio runs, automate
// parameters from another thread while it is open, restore a project under it.
#include "core/Parameters.h"
#include "core/PluginState.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/widgets/SegmentSelector.h"
#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace ids = qvn::params::ids;
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The host's audio thread: blocks of quiet noise on a playing timeline, under the callback lock
// as JUCE's wrappers hold it, until destroyed.
class RunningAudio
{
public:
    explicit RunningAudio (qvn::PluginProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.setPlayHead (&playHead);
        thread = std::thread ([this] { run(); });
    }

    ~RunningAudio()
    {
        stop = true;
        thread.join();
        processor.setPlayHead (nullptr);
        processor.releaseResources();
    }

    int blocksProcessed() const noexcept { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, 0.01f * (random.nextFloat() - 0.5f));

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            playHead.timeInSamples = (playHead.timeInSamples + blockSize) % (std::int64_t) (20 * rate);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    qvn::PluginProcessor& processor;
    qvn::test::FakePlayHead playHead; // audio thread only once running
    std::atomic<bool> stop { false }; // test thread writes, audio thread reads
    std::atomic<int> blocks { 0 };    // audio thread writes, test thread reads
    std::thread thread;
};

std::unique_ptr<qvn::PluginEditor> openWindow (qvn::PluginProcessor& processor)
{
    std::unique_ptr<qvn::PluginEditor> editor (dynamic_cast<qvn::PluginEditor*> (processor.createEditorIfNeeded()));
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    return editor;
}

TEST (EditorRobustness, OpenedAndClosedTwentyTimesWhileAudioRuns)
{
    qvn::PluginProcessor processor;
    RunningAudio audio (processor);

    for (int i = 0; i < 20; ++i)
    {
        auto editor = openWindow (processor);
        if (i % 4 == 0)
            editor->getCaptureButton().triggerClick(); // arm, and the next time stop
        qvn::test::runMessagesFor (30);
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    const auto before = audio.blocksProcessed();
    qvn::test::runMessagesFor (50);
    EXPECT_GT (audio.blocksProcessed(), before) << "the audio thread kept running";
}

TEST (EditorRobustness, AutomationFromAnotherThreadReachesTheOpenWindow)
{
    qvn::PluginProcessor processor;
    RunningAudio audio (processor);
    auto editor = openWindow (processor);

    std::atomic<bool> done { false }; // automation thread writes, test thread reads
    std::thread automation (
        [&]
        {
            juce::Random random (5);
            for (int round = 0; round < 2000; ++round)
            {
                auto* parameter = processor.getParameters()[random.nextInt (processor.getParameters().size())];
                parameter->setValueNotifyingHost (random.nextFloat());
            }
            // Where it ends: "Swell Only", "Beat" sync, a Decay of 7 s.
            processor.parameters().getParameter (ids::mode)->setValueNotifyingHost (1.0f);
            processor.parameters().getParameter (ids::swellSync)->setValueNotifyingHost (1.0f);
            auto* decay = processor.parameters().getParameter (ids::decaySec);
            decay->setValueNotifyingHost (decay->convertTo0to1 (7.0f));
            done = true;
        });

    while (! done)
        qvn::test::runMessagesFor (5);
    automation.join();

    // The window follows on its own timer: given time to, however slowly the build runs.
    auto* noteSelector = editor->componentFor (qvn::layout::Slot::noteSelector);
    auto* mode = dynamic_cast<qvn::SegmentSelector*> (editor->componentFor (qvn::layout::Slot::modeSelector));
    ASSERT_NE (mode, nullptr);
    auto* decayKnob = dynamic_cast<juce::Slider*> (editor->componentFor (qvn::layout::Slot::decayKnob));
    ASSERT_NE (decayKnob, nullptr);
    EXPECT_TRUE (qvn::test::runMessagesUntil (
        [&]
        {
            return noteSelector->isVisible() && mode->getSelectedIndex() == 1
                   && std::abs (decayKnob->getValue() - 7.0) < 0.001;
        },
        30000));
    qvn::test::runMessagesFor (150); // and it stays so

    EXPECT_EQ (mode->getSelectedIndex(), 1);
    EXPECT_TRUE (noteSelector->isVisible());
    EXPECT_FALSE (editor->componentFor (qvn::layout::Slot::lengthKnob)->isVisible());
    EXPECT_NEAR (decayKnob->getValue(), 7.0, 0.001);
}

TEST (EditorRobustness, ProjectRestoredUnderTheOpenWindow)
{
    // The project: a 1 s capture with a word in it, Gap at 80 ms.
    juce::MemoryBlock project;
    {
        qvn::PluginProcessor source;
        auto* gap = source.parameters().getParameter (ids::gapMs);
        gap->setValueNotifyingHost (gap->convertTo0to1 (80.0f));
        auto xml = source.parameters().copyState().createXml();
        juce::AudioBuffer<float> capture (2, (int) rate);
        capture.clear();
        for (int i = (int) (0.3 * rate); i < (int) (0.8 * rate); ++i)
            for (int ch = 0; ch < 2; ++ch)
                capture.setSample (ch, i, 0.4f * std::sin ((float) i * 0.05f));
        qvn::state::appendCapture (*xml, capture, capture.getNumSamples(), rate, (std::int64_t) (4 * rate));
        qvn::state::writeBlob (*xml, project);
    }

    qvn::PluginProcessor processor;
    RunningAudio audio (processor);
    auto editor = openWindow (processor);
    qvn::test::runMessagesFor (50);

    processor.setStateInformation (project.getData(), (int) project.getSize());
    // The swell is rendered again on its own thread: given time to, however slowly the build runs.
    const auto ready = juce::String::fromUTF8 ("Ready \xe2\x80\x94 word @ ");
    EXPECT_TRUE (
        qvn::test::runMessagesUntil ([&] { return editor->getStatusLabel().getText().startsWith (ready); }, 30000))
        << editor->getStatusLabel().getText();

    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider*> (editor->componentFor (qvn::layout::Slot::gapKnob))->getValue(),
                      80.0);
    EXPECT_EQ (processor.core().status().capturedLength, (int) rate);
    EXPECT_TRUE (editor->getResetButton().isEnabled());
}
} // namespace
