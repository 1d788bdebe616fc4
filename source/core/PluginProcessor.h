#pragma once

#include "core/PluginState.h"
#include "core/PresetLibrary.h"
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

    // The preset the window last showed; the window reads it when it opens.
    qvn::presets::ShownPreset shownPreset;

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
    // (after releaseResources, say). Read holding the engine's buffer claim.
    struct CaptureToSave
    {
        enum class Source
        {
            capture,
            restored,
            kept
        };

        // What makes two saves hold the same audio: the buffer it comes from and that buffer's
        // version (a capture generation, or a count of restores), its extent and place.
        struct Identity
        {
            Source source = Source::capture;
            int version = 0;
            int length = 0;
            int channels = 0;
            std::int64_t startTL = 0;
            double sampleRate = 0.0;

            bool operator== (const Identity& o) const noexcept
            {
                return source == o.source && version == o.version && length == o.length && channels == o.channels
                       && startTL == o.startTL && sampleRate == o.sampleRate;
            }
            bool operator!= (const Identity& o) const noexcept { return ! operator== (o); }
        };

        const juce::AudioBuffer<float>* buffer = nullptr; // nullptr: nothing to save
        Identity identity;
    };
    CaptureToSave captureToSave() const;

    // The capture a save writes, encoded. The audio thread is never held: the copy is taken under
    // the engine's buffer claim (an arm or a swap waits a block for it), and an unchanged capture
    // is not copied or encoded again.
    struct EncodedCapture
    {
        CaptureToSave::Identity identity;
        juce::String data;
    };
    std::optional<EncodedCapture> encodedCaptureToSave();

    // The capture last encoded by a save. Saving threads only, under saveCacheLock.
    std::optional<EncodedCapture> lastEncodedCapture;
    juce::CriticalSection saveCacheLock;

    // Counts restores, so a restored capture not yet installed is told from the one before it.
    // Written holding the buffer claim; read by saves holding it.
    int restoreVersion = 0;

    // Hands a decoded capture to the engine under the callback lock; installed at once when
    // prepared, otherwise by the next prepare.
    void restoreCapture (qvn::state::SavedCapture capture);

    // The swell gain in dB last turned into engine.swellGainLinear (audio thread only), so the
    // power is only computed when the control moves.
    float mirroredGainDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
