#include "StandaloneInput.h"

#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's Standalone window needs the modules above and does not include them.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace qvn
{
InputProblem standaloneInputProblem()
{
    // The application's one window holds the player; JUCE's own lookup of it needs the build's
    // plug-in macros, which this library is compiled without.
    juce::StandalonePluginHolder* holder = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents() && holder == nullptr; ++i)
        if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (desktop.getComponent (i)))
            holder = window->getPluginHolder();
    if (holder == nullptr)
        return InputProblem::none;

    auto* device = holder->deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return InputProblem::noDevice;
    if (device->getActiveInputChannels().isZero())
        return InputProblem::noInputChannels;
    if (holder->getProcessorHasPotentialFeedbackLoop() && (bool) holder->getMuteInputValue().getValue())
        return InputProblem::muted;
    return InputProblem::none;
}
} // namespace qvn
