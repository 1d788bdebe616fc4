// The Standalone application as a producer first meets it: JUCE's own application window and
// player around the plug-in, its input muted against feedback. A capture started there must say
// why it hears nothing, and how to mend it, instead of waiting for a word that cannot come.
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"

#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's Standalone window needs the modules above and does not include them.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The plug-in wrappers' entry point, as the application's player creates its processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qvn::PluginProcessor();
}

namespace
{
// An audio interface that plays a note every second into every input channel it has switched on,
// from a thread of its own, as a sound card's callback would.
class ToneDevice final : public juce::AudioIODevice
{
public:
    ToneDevice (const juce::String& deviceName, int inputs)
        : juce::AudioIODevice (deviceName, "Test"),
          numInputs (inputs)
    {
    }
    ~ToneDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < numInputs; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        activeInputs = inputs;
        activeInputs.setRange (numInputs, 64, false);
        activeOutputs = outputs;
        activeOutputs.setRange (2, 64, false);
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        stop();
        callback = newCallback;
        callback->audioDeviceAboutToStart (this);
        running = true;
        thread = std::thread ([this] { run(); });
    }
    void stop() override
    {
        if (! running.exchange (false))
            return;
        thread.join();
        callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return running; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static constexpr int block = 256;

    void run()
    {
        const int inputs = activeInputs.countNumberOfSetBits();
        juce::AudioBuffer<float> in (std::max (1, inputs), block), out (2, block);
        std::int64_t position = 0;
        while (running)
        {
            // A 300 ms note every second, after half a second of quiet: words for the detector.
            for (int i = 0; i < block; ++i, ++position)
            {
                const auto inSecond = position % 48000;
                const float level = inSecond >= 24000 && inSecond < 38400 ? 0.3f : 0.0f;
                for (int ch = 0; ch < inputs; ++ch)
                    in.setSample (ch, i, level * (float) std::sin (0.0575 * (double) position));
            }
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), inputs,
                                                        out.getArrayOfWritePointers(), 2, block, {});
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    const int numInputs;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> running { false }; // the test's thread starts and stops it; the device thread reads it
    std::thread thread;
};

class ToneDeviceType final : public juce::AudioIODeviceType
{
public:
    ToneDeviceType() : juce::AudioIODeviceType ("Test") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Stereo in", "No inputs" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device == nullptr ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return new ToneDevice (output, output == "No inputs" ? 0 : 2);
    }
};

// JUCE's Standalone application window around the plug-in, on the test's own audio interface.
struct StandaloneApplication
{
    StandaloneApplication()
    {
        auto& devices = holder().deviceManager;
        devices.addAudioDeviceType (std::make_unique<ToneDeviceType>());
        devices.setCurrentAudioDeviceType ("Test", true);
    }

    ~StandaloneApplication() { holder().deviceManager.closeAudioDevice(); }

    juce::StandalonePluginHolder& holder() { return *window.getPluginHolder(); }

    qvn::PluginEditor& editor()
    {
        auto* editor = dynamic_cast<qvn::PluginEditor*> (holder().processor->getActiveEditor());
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    void openDevice (const juce::String& name)
    {
        auto setup = holder().deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.inputDeviceName = name;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        EXPECT_EQ (holder().deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    }

    juce::StandaloneFilterWindow window { "Quorvane", juce::Colours::black, nullptr, false };
};

TEST (StandaloneInput, ACaptureSaysWhyItHearsNothingAndHowToMendIt)
{
    const auto muted = qvn::inputProblemText (qvn::InputProblem::muted);
    ASSERT_TRUE (muted.startsWith ("Input muted"));

    StandaloneApplication application;
    application.openDevice ("Stereo in");
    ASSERT_TRUE ((bool) application.holder().getMuteInputValue().getValue()) << "the application starts muted";

    // Capture is pressed with the input muted: the status line names it within a second.
    auto& editor = application.editor();
    editor.getCaptureButton().triggerClick();
    const auto pressed = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (qvn::test::runMessagesUntil ([&] { return editor.getStatusLabel().getText() == muted; }, 1000))
        << editor.getStatusLabel().getText();
    EXPECT_LE (juce::Time::getMillisecondCounter() - pressed, 1000u);

    // Each other reason: a change of device ends the capture (the engine is prepared anew), and
    // Capture is pressed again; without a device no audio block can even start it.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        juce::String shown;
    };
    const std::vector<Step> steps {
        { "no device open", [&] { application.holder().deviceManager.closeAudioDevice(); },
          qvn::inputProblemText (qvn::InputProblem::noDevice) },
        { "a device without inputs", [&] { application.openDevice ("No inputs"); },
          qvn::inputProblemText (qvn::InputProblem::noInputChannels) },
        { "the input device back, muted", [&] { application.openDevice ("Stereo in"); }, muted },
    };
    const auto pressCapture = [&]
    {
        if (! editor.getCaptureButton().getButtonText().startsWith ("Stop"))
            editor.getCaptureButton().triggerClick();
    };
    for (const auto& step : steps)
    {
        step.act();
        qvn::test::runMessagesFor (100);
        pressCapture();
        EXPECT_TRUE (
            qvn::test::runMessagesUntil ([&] { return editor.getStatusLabel().getText() == step.shown; }, 1000))
            << step.what << ": " << editor.getStatusLabel().getText();
    }

    // Unmuted, the tone reaches the capture: it is heard as a word, and the capture goes on.
    application.holder().getMuteInputValue().setValue (false);
    qvn::test::runMessagesFor (100);
    pressCapture();
    EXPECT_TRUE (qvn::test::runMessagesUntil (
        [&]
        {
            const auto text = editor.getStatusLabel().getText();
            return text.startsWith ("Word detected") || text.startsWith ("Ready");
        },
        3000))
        << editor.getStatusLabel().getText();
}
} // namespace
