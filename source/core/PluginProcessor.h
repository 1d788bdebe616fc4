#pragma once

#include "core/PluginState.h"
#include "engine/CaptureReverseEngine.h"

#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <optional>

// The object the host drives: buses, parameters, audio blocks, saved state and the editor.
class QuorvaneAudioProcessor final : public juce::AudioProcessor
{
public:
    QuorvaneAudioProcessor();
    ~QuorvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // The parameters and, when one exists, the last finished capture (see PluginState.h).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Presets (see PresetLibrary.h). The folder is not created by asking for it.
    juce::File getPresetFolder() const;
    void ensureFactoryPresets();
    void writeFactoryPreset (const juce::File& file, const std::map<juce::String, float>& values);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Written by the audio thread from the host's play-head each block; read by the editor.
    // No lock ties them together: a reader may see a tempo and a signature from different blocks.
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<int> hostTimeSigNumerator { 4 };
    std::atomic<int> hostTimeSigDenominator { 4 };

    juce::AudioProcessorValueTreeState apvts;

    // The parameters' raw denormalised values, resolved once so the audio thread never looks
    // a parameter up by name. Written by the host or the editor, read by the audio thread.
    std::atomic<float>* const sensitivity;
    std::atomic<float>* const reverbType;
    std::atomic<float>* const preDelayMs;
    std::atomic<float>* const decaySec;
    std::atomic<float>* const reverbTone;
    std::atomic<float>* const srcMs;
    std::atomic<float>* const lowCutOn;
    std::atomic<float>* const lowCutHz;
    std::atomic<float>* const lowCutSlope;
    std::atomic<float>* const highCutOn;
    std::atomic<float>* const highCutHz;
    std::atomic<float>* const highCutSlope;
    std::atomic<float>* const gapMs;
    std::atomic<float>* const fadeShape;
    std::atomic<float>* const offsetMs;
    std::atomic<float>* const mode;
    std::atomic<float>* const swellGainDb;
    std::atomic<float>* const swellSync;
    std::atomic<float>* const swellNote;
    std::atomic<float>* const swellMs;

    CaptureReverseEngine engine;

    // The editor's width, saved with the project so the window opens at its last size; 0 when the
    // project has none. The editor writes it, saves read it.
    std::atomic<int> editorWidth { 0 };

private:
    // What the host's play-head says about the block being processed.
    struct BlockTimeline
    {
        bool hasPosition = false;
        std::int64_t position = 0; // timeline sample of the block's first sample
        bool isPlaying = false;
    };

    // Audio thread, or any thread holding the callback lock.
    void publishParameterMirror() noexcept;
    void publishSwellLength (double tempo) noexcept;
    void completeOutputChannels (juce::AudioBuffer<float>& buffer) const noexcept;
    BlockTimeline readPlayHead() noexcept;

    // The Standalone application has no host transport: it runs its own timeline from the first
    // block, so captures have a place on it. Audio thread only.
    std::int64_t ownTimeline = 0;

    // The capture a save must hold: the finished one; else, while no capture runs, one restored
    // before prepare and not installed yet, or the kept copy that the next prepare re-installs
    // (after releaseResources, say). Read with the callback lock held.
    struct CaptureToSave
    {
        const juce::AudioBuffer<float>* buffer = nullptr; // nullptr: nothing to save
        int length = 0;
        std::int64_t startTL = 0;
        double sampleRate = 0.0;
    };
    CaptureToSave captureToSave() const;

    struct CaptureCopy
    {
        juce::AudioBuffer<float> samples;
        int length = 0;
        std::int64_t startTL = 0;
        double sampleRate = 0.0;
    };

    // A consistent copy of the capture to save, taken under the callback lock so a capture the
    // audio thread re-arms and overwrites is never saved half old, half new.
    std::optional<CaptureCopy> copyCaptureToSave();

    // Hands a decoded capture to the engine under the callback lock; installed at once when
    // prepared, otherwise by the next prepare.
    void restoreCapture (qvn::state::SavedCapture capture);

    // The swell gain in dB last turned into engine.swellGainLinear (audio thread only), so the
    // power is only computed when the control moves.
    float mirroredGainDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
