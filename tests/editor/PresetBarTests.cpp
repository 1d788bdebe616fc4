// The preset bar in the window: what it lists, what choosing, stepping, saving and deleting do to
// the parameters and the folder, the mark for changed settings, and dialogs that outlive the window.
// Every test runs in a home folder of its own.
#include "core/Parameters.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/look/LookAndFeel.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = qvn::params::ids;

// fromUTF8 is needed because juce::String's plain char constructor expects ASCII. One test also
// types this same text as a preset name.
const juce::String placeholder = juce::String::fromUTF8 ("\xe2\x80\x94 Preset \xe2\x80\x94");

// A preset file holding the default parameters with `decay` for the Decay knob.
void writePresetFile (const juce::File& file, float decay)
{
    // A processor of its own supplies the state, so the one under test keeps its values. The
    // host-side setter takes a normalised value, hence convertTo0to1 on the plain Decay.
    qvn::PluginProcessor source;
    source.parameters()
        .getParameter (ids::decaySec)
        ->setValueNotifyingHost (source.parameters().getParameter (ids::decaySec)->convertTo0to1 (decay));
    // ASSERT returns from this helper alone: a failed write marks the test as failed, but the
    // caller carries on.
    ASSERT_TRUE (source.parameters().copyState().createXml()->writeTo (file));
}

// Tests call open() first, since processor and editor are null until then. After that they drive
// the bar through choose, click, answer and saveAs, and read the outcome from the parameters, the
// box and the folder.
struct PresetBarFixture : ::testing::Test
{
    // Declared first so that it is built before the processor and destroyed after it. The editor,
    // declared last, goes before the processor it refers to.
    qvn::test::TemporaryHome home;
    std::unique_ptr<qvn::PluginProcessor> processor;
    std::unique_ptr<qvn::PluginEditor> editor;

    // A window over a preset folder holding `files` (name -> Decay) and nothing else.
    void open (const std::map<juce::String, float>& files)
    {
        // The files are in place before the processor and window exist, so the first list already
        // holds them. A test that changes the folder behind the window's back calls
        // refreshPresetList itself.
        home.withoutFactoryPresets();
        for (const auto& [name, decay] : files)
            writePresetFile (home.presets().getChildFile (name + ".xml"), decay);
        processor = std::make_unique<qvn::PluginProcessor>();
        // The caller owns the editor that the processor creates, so the unique_ptr takes it. The
        // cast gives null if the processor returns another editor type.
        editor.reset (dynamic_cast<qvn::PluginEditor*> (processor->createEditorIfNeeded()));
    }

    qvn::PresetBar& bar() { return editor->getPresetBar(); }
    juce::ComboBox& box() { return bar().presetBox; }

    // Picks an entry by its visible text, as a user does. The notification is synchronous, so any
    // load has finished on return. ComboBox reports changes, so choosing the entry already shown
    // triggers nothing; go to another entry first to load it again.
    void choose (const juce::String& name)
    {
        for (int i = 0; i < box().getNumItems(); ++i)
            if (box().getItemText (i) == name)
            {
                box().setSelectedId (box().getItemId (i), juce::sendNotificationSync);
                return;
            }
        // Not fatal: the test goes on with the old choice, so later failures may follow from this
        // one.
        ADD_FAILURE() << "no entry " << name;
    }

    // The raw value is in the parameter's own units, unlike getValue(), which is normalised to
    // 0..1.
    float decay() const { return processor->parameters().getRawParameterValue (ids::decaySec)->load(); }

    void setDecay (float plain)
    {
        auto* parameter = processor->parameters().getParameter (ids::decaySec);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Normalised values of all parameters, compared before and after an action, so that a change
    // to any of them shows and not just one to Decay.
    std::vector<float> allValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor->getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // A click is delivered as a message, as the framework delivers it.
    static void click (juce::Button& button)
    {
        // The button's handler is wrapped for one click so that the wait can end when the click
        // has arrived. The wrapper captures locals by reference, so it must be taken off again
        // before returning. The button itself must outlive its handler, as it is written to
        // afterwards.
        const auto onClick = button.onClick;
        bool clicked = false;
        button.onClick = [&]
        {
            clicked = true;
            if (onClick)
                onClick();
        };
        button.triggerClick();
        EXPECT_TRUE (qvn::test::runMessagesUntil ([&clicked] { return clicked; }));
        button.onClick = onClick;
    }

    static int openDialogs() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // Answers the dialog on top (1 is Save or Delete, 0 Cancel) and lets its callback run.
    static void answer (int result)
    {
        // Index 0 is the topmost modal component. The SafePointer turns null if the dialog is
        // deleted while messages run, so the wait below never reads a dead component.
        juce::Component::SafePointer<juce::Component> dialog (
            juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (dialog, nullptr);
        // This only ends the modal state; the callback that acts on the result is delivered later
        // through the message queue, which is why the messages must run before a test looks at the
        // effect.
        dialog->exitModalState (result);
        // Gone, or at least no longer waiting (its answer may open the next question).
        ASSERT_TRUE (
            qvn::test::runMessagesUntil ([dialog] { return dialog == nullptr || ! dialog->isCurrentlyModal(); }));
        qvn::test::dispatchPendingMessages();
    }

    // Covers the first dialog only. If the name is taken, the question about replacing is still
    // open on return, and the test must answer it with a second answer().
    void saveAs (const juce::String& typed)
    {
        click (bar().saveButton);
        ASSERT_TRUE (qvn::test::runMessagesUntil ([this] { return bar().getSaveDialog() != nullptr; }));
        bar().getSaveDialog()->getTextEditor ("name")->setText (typed);
        answer (1);
        // Holds even while the question about replacing is waiting: that is a separate dialog.
        EXPECT_EQ (bar().getSaveDialog(), nullptr);
    }

    // Closes whatever a test left open, so that no dialog reaches the next test. The editor goes
    // first, so leftover dialogs are cancelled without a window behind them. Each pass dispatches
    // messages so that the dismissed dialog leaves the stack before the next one is fetched.
    void TearDown() override
    {
        editor.reset();
        qvn::test::dispatchPendingMessages();
        while (auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        {
            dialog->exitModalState (0);
            qvn::test::dispatchPendingMessages();
        }
    }
};

TEST_F (PresetBarFixture, ListsTheFolderSortedNaturallyWithThePlaceholderFirst)
{
    // A plain character sort would put "Pad 10" before "pad 2", both by case and because '1' comes
    // before '2'. The expected order needs numbers compared as numbers and case ignored.
    open ({ { "Pad 10", 1.0f }, { "pad 2", 1.0f }, { "Air", 1.0f } });
    home.presets().getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A directory with the right extension, to show that the name alone does not make an entry.
    home.presets().getChildFile ("Folder.xml").createDirectory();
    bar().refreshPresetList();

    juce::StringArray items;
    for (int i = 0; i < box().getNumItems(); ++i)
        items.add (box().getItemText (i));
    EXPECT_EQ (items.joinIntoString ("|"), placeholder + "|Air|pad 2|Pad 10|Show folder");
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::placeholderId);
    EXPECT_EQ (box().getText(), placeholder);
}

TEST_F (PresetBarFixture, ChoosingLoadsThePresetAndThePlaceholderLoadsNothing)
{
    open ({ { "Air", 2.5f }, { "Pad", 4.0f } });
    choose ("Air");
    EXPECT_FLOAT_EQ (decay(), 2.5f);

    // Moves Decay away from the 2.5 that "Air" loaded; otherwise loading it again by mistake would
    // go unnoticed.
    setDecay (1.0f);
    const auto before = allValues();
    box().setSelectedId (qvn::PresetBar::placeholderId, juce::sendNotificationSync);
    EXPECT_EQ (allValues(), before) << "the placeholder loads nothing";

    click (bar().deleteButton);
    EXPECT_EQ (openDialogs(), 0) << "Delete with the placeholder asks nothing";
    EXPECT_TRUE (home.presets().getChildFile ("Air.xml").existsAsFile());
}

// Files that are not presets are listed (the folder is the user's), but choosing one changes
// nothing, and the box keeps their name.
TEST_F (PresetBarFixture, AHostileOrForeignFileIsListedAndChangesNothing)
{
    // Four ways to fail: well-formed XML with a known parameter id under another root tag, 30000
    // opening tags that never close, text that stops inside a tag, and a file with no content.
    // "Deep" and "Broken" start with the right root tag, so the root name alone cannot rule them
    // out.
    open ({});
    juce::String deep;
    for (int i = 0; i < 30000; ++i)
        deep << "<PARAMETERS>";
    const std::map<juce::String, juce::String> files {
        { "Foreign", "<?xml version=\"1.0\"?><SETTINGS><PARAM id=\"decaySec\" value=\"9\"/></SETTINGS>" },
        { "Deep", deep },
        { "Broken", "<PARAMETERS><PARAM id=\"decaySec\" value=\"9\"" },
        { "Empty", "" },
    };
    for (const auto& [name, text] : files)
        ASSERT_TRUE (home.presets().getChildFile (name + ".xml").replaceWithText (text));
    bar().refreshPresetList();
    setDecay (1.0f);
    const auto before = allValues();

    for (const auto& [name, text] : files)
    {
        SCOPED_TRACE (name);
        choose (name);
        EXPECT_EQ (allValues(), before);
        EXPECT_EQ (box().getText(), name);
        // The mark is brought up to date in the timer callback. Calling it directly avoids waiting
        // for a real timer.
        editor->timerCallback();
        EXPECT_FALSE (bar().isModifiedMarkShown()) << "nothing was loaded, so nothing differs from it";
    }
}

TEST_F (PresetBarFixture, ArrowsStepThroughTheListAndWrapRound)
{
    open ({ { "A", 1.0f }, { "B", 2.0f }, { "C", 3.0f } });
    struct Step
    {
        int direction;
        const char* shown;
        float decay;
    };
    // The first step starts on the placeholder and lands on "A". From "C" the next step goes to
    // "A" and from "A" the previous goes to "C", so the placeholder and Show folder are passed
    // over at both ends.
    const std::vector<Step> steps {
        { +1, "A", 1.0f }, { +1, "B", 2.0f }, { +1, "C", 3.0f },
        { +1, "A", 1.0f }, { -1, "C", 3.0f }, { -1, "B", 2.0f },
    };
    for (const auto& s : steps)
    {
        click (s.direction > 0 ? bar().nextButton : bar().previousButton);
        EXPECT_EQ (box().getText(), s.shown);
        EXPECT_FLOAT_EQ (decay(), s.decay) << s.shown;
    }

    // Silent, so this merely puts the box in its starting position for the step back.
    box().setSelectedId (qvn::PresetBar::placeholderId, juce::dontSendNotification);
    click (bar().previousButton);
    EXPECT_EQ (box().getText(), "C") << "back from the placeholder: the last preset";
}

TEST_F (PresetBarFixture, TheMarkShowsWhileTheSettingsDifferFromThePreset)
{
    open ({ { "Air", 2.5f } });
    // The mark must be refreshed before it is read, so the two always go together here.
    const auto tick = [this]
    {
        editor->timerCallback();
        return bar().isModifiedMarkShown();
    };

    EXPECT_FALSE (tick()) << "no preset shown";
    setDecay (3.0f);
    EXPECT_FALSE (tick()) << "no preset shown, nothing to differ from";

    choose ("Air");
    EXPECT_FALSE (tick());
    setDecay (3.0f);
    EXPECT_TRUE (tick());
    // The box carries the mark as a component property too, and the two must agree.
    EXPECT_TRUE ((bool) box().getProperties()[qvn::theme::modifiedMarkProperty]);
    // The mark follows a comparison of values, not a record of edits: 2.5 to 3.0 sets it, and
    // going back to 2.5 clears it although the knob was moved twice.
    setDecay (2.5f);
    EXPECT_FALSE (tick()) << "turned back to the preset's value";

    setDecay (3.0f);
    saveAs ("Air");
    answer (1); // replace it
    EXPECT_FALSE (tick()) << "saved: the preset now holds these settings";

    // The reference is now the saved 3.0, so 1.0 differs from it.
    setDecay (1.0f);
    EXPECT_TRUE (tick());
    box().setSelectedId (qvn::PresetBar::placeholderId, juce::sendNotificationSync);
    EXPECT_FALSE (tick()) << "back to the placeholder: no preset to differ from";
}

TEST_F (PresetBarFixture, SavingNamesTheFileLegallyAndAsksBeforeReplacing)
{
    open ({ { "Air", 2.5f } });
    setDecay (3.0f);

    // The colon is dropped rather than replaced, giving "MyPreset".
    saveAs ("My:Preset");
    const auto file = home.presets().getChildFile ("MyPreset.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (bar().getPresetNames().contains ("MyPreset"));
    EXPECT_EQ (box().getText(), "MyPreset") << "the box shows the name it was saved under";
    // Item ids run on from firstPresetId in list order, so id minus firstPresetId is the index
    // into getPresetNames().
    EXPECT_EQ (box().getText(), bar().getPresetNames()[box().getSelectedId() - qvn::PresetBar::firstPresetId]);
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("PARAMETERS"));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml")) << "the framework's default text format";

    // A taken name asks first: Cancel keeps the file, Replace replaces it.
    setDecay (4.0f);
    // The spaces round the name are trimmed before the check, so this collides with the existing
    // "Air".
    saveAs ("  Air ");
    ASSERT_EQ (openDialogs(), 1) << "the question";
    answer (0);
    choose ("Air");
    EXPECT_FLOAT_EQ (decay(), 2.5f) << "kept";
    setDecay (4.0f);
    saveAs ("  Air ");
    answer (1);
    EXPECT_EQ (box().getText(), "Air");
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::firstPresetId) << "the replaced preset is selected";
    // Decay is moved off 4.0 and another preset chosen first, because the box already shows "Air"
    // and choosing it again would load nothing. The 4.0 read below therefore comes from the file.
    setDecay (1.0f);
    choose ("MyPreset");
    choose ("Air");
    EXPECT_FLOAT_EQ (decay(), 4.0f) << "the file was replaced";

    // Names with nothing left once spaces and illegal characters are gone. Counting the files
    // catches a stray file under any name.
    for (const juce::String nothing : { "   ", "::", "" })
    {
        const auto files = home.presets().findChildFiles (juce::File::findFiles, false).size();
        saveAs (nothing);
        EXPECT_EQ (home.presets().findChildFiles (juce::File::findFiles, false).size(), files) << nothing;
    }

    click (bar().saveButton);
    bar().getSaveDialog()->getTextEditor ("name")->setText ("Cancelled");
    answer (0);
    EXPECT_FALSE (home.presets().getChildFile ("Cancelled.xml").exists());
    EXPECT_EQ (bar().getSaveDialog(), nullptr);

    // A second Save replaces the open dialog; the replaced one's end leaves the new one alone.
    click (bar().saveButton);
    // The first dialog's end arrives as a message during this click or later. If it cleared the
    // bar's pointer without checking which dialog ended, the new dialog would be lost.
    click (bar().saveButton);
    ASSERT_NE (bar().getSaveDialog(), nullptr) << "still open after the first one went";
    // saveAs clicks Save once more, so the dialog it types into is a third one.
    saveAs ("Second");
    EXPECT_TRUE (home.presets().getChildFile ("Second.xml").existsAsFile());
}

TEST_F (PresetBarFixture, SavingIntoAMissingFolderCreatesIt)
{
    open ({});
    home.presets().deleteRecursively();
    bar().refreshPresetList();
    EXPECT_EQ (box().getNumItems(), 2) << "the placeholder and Show folder";

    // The saved preset has the same text as the placeholder entry. The text cannot tell them
    // apart, so the id is checked below.
    saveAs (placeholder);
    EXPECT_TRUE (home.presets().getChildFile (placeholder + ".xml").existsAsFile())
        << "the dashes are legal in a file name";
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::firstPresetId) << "the saved preset, not the placeholder";
}

TEST_F (PresetBarFixture, DeleteAsksFirstThenRemovesTheFile)
{
    open ({ { "Air", 2.5f }, { "Pad", 4.0f } });
    choose ("Pad");

    click (bar().deleteButton);
    ASSERT_EQ (openDialogs(), 1);
    answer (0);
    EXPECT_TRUE (home.presets().getChildFile ("Pad.xml").existsAsFile()) << "Cancel keeps it";

    click (bar().deleteButton);
    answer (1);
    EXPECT_FALSE (home.presets().getChildFile ("Pad.xml").exists());
    // No refresh is called here: the deletion itself must update the list and send the box back to
    // the placeholder.
    EXPECT_EQ (bar().getPresetNames(), juce::StringArray ("Air"));
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::placeholderId);
}

// Closing the window forgets nothing: the reopened window shows the same preset and still knows
// what it set; a preset deleted meanwhile shows as its name, with no entry chosen.
TEST_F (PresetBarFixture, AReopenedWindowShowsThePresetItShowed)
{
    open ({ { "Air", 2.5f }, { "Pad", 4.0f } });
    choose ("Pad");
    setDecay (3.0f);
    const auto reopen = [this]
    {
        // The old editor must go first: while one is active, createEditorIfNeeded returns that
        // same one, and the unique_ptr would delete the window it is about to hold.
        editor.reset();
        editor.reset (dynamic_cast<qvn::PluginEditor*> (processor->createEditorIfNeeded()));
        editor->timerCallback();
    };

    reopen();
    EXPECT_EQ (box().getText(), "Pad");
    // "Pad" is second after "Air", so its index is 1. With Decay at 3.0 against the preset's 4.0,
    // the mark must show at once.
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::firstPresetId + 1);
    EXPECT_TRUE (bar().isModifiedMarkShown());
    setDecay (4.0f);
    editor->timerCallback();
    EXPECT_FALSE (bar().isModifiedMarkShown()) << "the values the preset set are still known";

    home.presets().getChildFile ("Pad.xml").deleteFile();
    setDecay (1.0f);
    reopen();
    EXPECT_EQ (box().getText(), "Pad") << "shown as a name, as a typed one is";
    // ComboBox uses id 0 for text that matches no chosen item.
    EXPECT_EQ (box().getSelectedId(), 0);

    // Choosing the placeholder must also drop the remembered name; otherwise the next window would
    // show "Pad" again.
    box().setSelectedId (qvn::PresetBar::placeholderId, juce::sendNotificationSync);
    reopen();
    EXPECT_EQ (box().getSelectedId(), qvn::PresetBar::placeholderId);
    EXPECT_FALSE (bar().isModifiedMarkShown());
}

TEST_F (PresetBarFixture, ShowFolderOpensItAndKeepsTheChoice)
{
    open ({ { "Air", 2.5f } });
    juce::Array<juce::File> shown;
    // Replaces the bar's own action, so the test records the folder instead of opening a file
    // browser.
    bar().showFolder = [&shown] (const juce::File& folder) { shown.add (folder); };
    choose ("Air");
    setDecay (1.0f);

    // The entry is an action, not a choice, so the box has to go back to "Air". Decay stays at
    // 1.0, which shows that going back does not load the preset's 2.5 again.
    box().setSelectedId (qvn::PresetBar::showFolderId, juce::sendNotificationSync);
    EXPECT_EQ (shown, juce::Array<juce::File> { home.presets() });
    EXPECT_EQ (box().getText(), "Air");
    EXPECT_FLOAT_EQ (decay(), 1.0f) << "nothing was loaded";
}

// The Save dialog belongs to the window and goes with it. The Delete confirmation belongs to the
// framework and stays; answered after the window closed, it does nothing.
TEST_F (PresetBarFixture, DialogsOpenWhenTheWindowClosesLeaveNothingDangling)
{
    open ({ { "Air", 2.5f } });
    click (bar().saveButton);
    ASSERT_NE (bar().getSaveDialog(), nullptr);
    editor.reset();
    qvn::test::dispatchPendingMessages();
    EXPECT_EQ (openDialogs(), 0);

    editor.reset (dynamic_cast<qvn::PluginEditor*> (processor->createEditorIfNeeded()));
    choose ("Air");
    click (bar().deleteButton);
    ASSERT_EQ (openDialogs(), 1);
    editor.reset();
    qvn::test::dispatchPendingMessages();
    ASSERT_EQ (openDialogs(), 1) << "the confirmation outlives the window";
    // The answer is Delete, yet the file stays: the callback must notice that its window has gone
    // and not touch it.
    answer (1);
    EXPECT_TRUE (home.presets().getChildFile ("Air.xml").existsAsFile());
}
// The bar as drawn, at both ends of the window's size: a chosen preset, then the same with a
// setting changed since (the dot before the arrow), the placeholder, and the arrows.
TEST_F (PresetBarFixture, Snapshot)
{
    open ({ { "Vocal Swell", 2.5f } });
    // Resizes the whole window at its fixed aspect ratio, then cuts out the bar. The rectangle is
    // in design units and scaled by the same factor as the window, so the cut follows the bar at
    // each width.
    const auto strip = [this] (int width)
    {
        editor->setSize (width, juce::roundToInt (width / qvn::layout::aspectRatio));
        const auto s = qvn::layout::scaleFor (width);
        return qvn::test::snapshotOf (*editor).getClippedImage (qvn::layout::scaled ({ 556, 4, 334, 36 }, s));
    };

    // Each strip is an image of the state at the time of the call, so the order of these steps
    // matters. The last two are taken inside the final check, both with the mark showing.
    const auto placeholderShown = strip (900);
    choose ("Vocal Swell");
    editor->timerCallback();
    const auto chosen = strip (900);
    setDecay (3.0f);
    editor->timerCallback();
    ASSERT_TRUE (bar().isModifiedMarkShown());
    EXPECT_TRUE (qvn::test::matchesSnapshot (
        qvn::test::column ({ placeholderShown, chosen, strip (900), strip (1800) }), "preset_bar"));
}
} // namespace
