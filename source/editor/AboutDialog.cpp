#include "AboutDialog.h"

#include "PluginEditor.h"

namespace qvn::about
{
juce::File documentFolder (juce::AudioProcessor::WrapperType wrapper, const juce::File& executable)
{
    switch (wrapper)
    {
        case juce::AudioProcessor::wrapperType_LV2:
            // Quorvane.lv2/Quorvane.so: two levels up would leave the bundle.
            return executable.getParentDirectory().getChildFile ("Resources");

        case juce::AudioProcessor::wrapperType_Standalone:
            // An installed application lives in a bin folder; its documents in the user's data folder.
            {
                const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
                const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
                return (dataHome.isNotEmpty() ? juce::File (dataHome) : home.getChildFile (".local/share"))
                    .getChildFile ("Quorvane");
            }

        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_VST3:
        case juce::AudioProcessor::wrapperType_AudioUnit:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_AAX:
        case juce::AudioProcessor::wrapperType_Unity:
        default: break;
    }

    // A VST3 or macOS bundle: Contents/<architecture>/binary, documents in Contents/Resources.
    return executable.getParentDirectory().getParentDirectory().getChildFile ("Resources");
}

std::optional<juce::File> document (const juce::File& folder, const char* name)
{
    const auto file = folder.getChildFile (name);
    if (file.existsAsFile())
        return file;
    return std::nullopt;
}

juce::URL website()
{
    return juce::URL (QVN_MAKER_WEBSITE);
}
} // namespace qvn::about

namespace qvn
{
void PluginEditor::openAboutDialog()
{
    const auto message = juce::String ("Quorvane  v") + QVN_VERSION + "\nby ZELVORN";
    aboutWindow =
        std::make_unique<juce::AlertWindow> ("About Quorvane", message, juce::MessageBoxIconType::NoIcon, this);
    aboutWindow->addButton ("Website", 1);
    aboutWindow->addButton ("Quick Start", 2);
    aboutWindow->addButton ("Manual", 3);
    aboutWindow->addButton ("Close", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto folder = qvn::about::documentFolder (processor.wrapperType,
                                                    juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    aboutWindow->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis = juce::Component::SafePointer<PluginEditor> (this), folder] (int result)
            {
                auto* editor = safeThis.getComponent();
                if (editor == nullptr)
                    return;

                editor->aboutWindow.reset();

                const auto open = [] (std::optional<juce::File> file)
                {
                    if (file.has_value())
                        file->startAsProcess();
                    else
                        qvn::about::website().launchInDefaultBrowser();
                };

                switch (result)
                {
                    case 1: qvn::about::website().launchInDefaultBrowser(); break;
                    case 2: open (qvn::about::document (folder, qvn::about::quickStart)); break;
                    case 3: open (qvn::about::document (folder, qvn::about::manual)); break;
                    default: break;
                }
            }),
        false);
}
} // namespace qvn
