#include "AboutDialog.h"

#include "PluginEditor.h"

namespace qvn::about
{
namespace
{
    // Where install.sh puts the documents of the plug-ins that are single files.
    juce::File userDataFolder()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        return (dataHome.isNotEmpty() ? juce::File (dataHome) : home.getChildFile (".local/share"))
            .getChildFile ("Quorvane");
    }
} // namespace

juce::File documentFolder (juce::AudioProcessor::WrapperType wrapper, const juce::File& executable)
{
    // A CLAP is one file, no bundle (JUCE knows no CLAP wrapper type).
    if (executable.hasFileExtension (".clap"))
        return userDataFolder();

    switch (wrapper)
    {
        case juce::AudioProcessor::wrapperType_LV2:
            // Quorvane.lv2/Quorvane.so: two levels up would leave the bundle.
            return executable.getParentDirectory().getChildFile ("Resources");

        case juce::AudioProcessor::wrapperType_Standalone:
            // An installed application lives in a bin folder; its documents in the user's data folder.
            return userDataFolder();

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

std::vector<Document> documents (const juce::File& folder)
{
    std::vector<Document> found;
    for (const auto& [label, name] : { std::pair { "Quick Start", quickStart }, std::pair { "Manual", manual } })
        if (const auto file = document (folder, name))
            found.push_back ({ label, *file });
    return found;
}
} // namespace qvn::about

namespace qvn
{
void PluginEditor::openAboutDialog()
{
    const auto documents = qvn::about::documents (qvn::about::documentFolder (
        processor.wrapperType, juce::File::getSpecialLocation (juce::File::currentExecutableFile)));

    auto message = juce::String ("Quorvane  v") + QVN_VERSION + "\nby ZELVORN";
    if (documents.empty())
        message << "\n\nThe Quick Start and the manual come with the installed plug-in.";
    aboutWindow =
        std::make_unique<juce::AlertWindow> ("About Quorvane", message, juce::MessageBoxIconType::NoIcon, this);
    aboutWindow->setLookAndFeel (&lnf); // a window of its own: it would take JUCE's default look
    for (size_t i = 0; i < documents.size(); ++i)
        aboutWindow->addButton (documents[i].label, (int) i + 1);
    aboutWindow->addButton ("Close", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    aboutWindow->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeThis = juce::Component::SafePointer<PluginEditor> (this), documents] (int result)
            {
                auto* editor = safeThis.getComponent();
                if (editor == nullptr)
                    return;

                editor->aboutWindow.reset();
                if (juce::isPositiveAndNotGreaterThan (result, (int) documents.size()) && result > 0)
                    documents[(size_t) result - 1].file.startAsProcess();
            }),
        false);
}
} // namespace qvn
