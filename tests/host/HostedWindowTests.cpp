// The window as a host shows it: the built VST3 loaded through JUCE's VST3 hosting, its editor in
// a real X window, Capture clicked with a real pointer event (xdotool) while a timeline plays, then
// Preview clicked and its key pressed while the transport stands still; and a whole take: Take
// chosen, Capture and Stop clicked around four spoken phrases, a swell into each on the next pass.
#include "support/FakePlayHead.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/SpokenWords.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <thread>

#ifndef QVN_VST3_BUNDLE
#error "QVN_VST3_BUNDLE must name the built VST3 bundle"
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The host's audio thread: plays silence along the timeline from `start` until `cue` is set, then
// `take` (mono, to both channels), then silence again until stopped.
class Transport
{
public:
    Transport (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& takeToPlay, std::int64_t start,
               bool playing = true)
        : instance (plugin),
          take (takeToPlay)
    {
        playHead.timeInSamples = start;
        playHead.playing = playing;
        instance.setPlayHead (&playHead);
        instance.prepareToPlay (rate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~Transport() { stopPlaying(); }

    void stopPlaying()
    {
        if (thread.joinable())
        {
            stop = true;
            thread.join();
        }
    }

    std::atomic<bool> cue { false };               // test thread sets; audio thread reads
    std::atomic<std::int64_t> takeStartsAt { -1 }; // audio thread writes once; test thread reads
    std::atomic<bool> takeDone { false };          // audio thread writes; test thread reads
    std::atomic<float> loudest { 0.0f };           // audio thread raises it to each output's peak; test thread takes it
    qvn::test::FakePlayHead playHead;              // audio thread only while playing

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int played = -1;

        while (! stop)
        {
            block.clear();
            if (cue && played < 0)
            {
                played = 0;
                takeStartsAt = playHead.timeInSamples;
            }

            if (played >= 0 && played < take.getNumSamples())
            {
                const int n = std::min (blockSize, take.getNumSamples() - played);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, take, 0, played, n);
                played += n;
                takeDone = played >= take.getNumSamples();
            }

            instance.processBlock (block, midi);
            const float peak = block.getMagnitude (0, blockSize);
            for (float seen = loudest.load(); peak > seen && ! loudest.compare_exchange_weak (seen, peak);)
            {
            }
            if (playHead.playing)
                playHead.timeInSamples += blockSize;
            // About as fast as the audio would run.
            std::this_thread::sleep_for (std::chrono::microseconds (10'000 * blockSize / 480));
        }
    }

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float>& take;
    std::atomic<bool> stop { false }; // test thread sets; audio thread reads
    std::thread thread;
};

bool runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess xdotool;
    if (! xdotool.start (command))
        return false;
    xdotool.waitForProcessToFinish (10'000);
    return xdotool.getExitCode() == 0;
}

// A real click at a point on the screen, through the X server. The pointer steps next to the point
// first: a synchronous move to where the pointer already is would wait for a motion that never comes.
bool clickOnScreen (juce::Point<int> at)
{
    return runXdotool ({ "mousemove", juce::String (at.x - 1), juce::String (at.y - 1), "mousemove", "--sync",
                         juce::String (at.x), juce::String (at.y), "click", "1" });
}

// A real key press, to the window that has the keyboard (with no window manager, the one under the pointer).
bool pressKey (const char* key)
{
    return runXdotool ({ "key", key });
}

// True once the X window `parent` holds a viewable window of the given size: the plug-in's own
// window, which it maps inside the host's some time after the host's window shows.
bool holdsViewableWindowOfSize (::Window parent, int width, int height)
{
    static Display* const display = XOpenDisplay (nullptr); // this check's own connection, kept open
    if (display == nullptr)
        return false;

    ::Window root = 0, parentOfParent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return false;

    bool found = false;
    for (unsigned int i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes attributes {};
        found = (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                 && attributes.width == width && attributes.height == height)
                || holdsViewableWindowOfSize (children[i], width, height);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// How many pixels of `area` (screen coordinates) show the input arriving while a capture runs:
// read back from the X server, so it is what the screen shows.
int liveInputPixelsIn (juce::Rectangle<int> area)
{
    static Display* const display = XOpenDisplay (nullptr); // this check's own connection, kept open
    if (display == nullptr)
        return -1;
    XImage* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;

    int count = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            const auto red = (int) ((pixel >> 16) & 0xff), green = (int) ((pixel >> 8) & 0xff);
            count += red > 150 && red > green + 60 ? 1 : 0; // the recording red on the light display
        }
    XDestroyImage (image);
    return count;
}

// Shows the plug-in's window on the screen, as a host shows it, and waits until its own window is
// mapped inside (on a busy machine that takes a while) and drawn, with its timer running. False
// when it never showed.
bool showWindow (juce::AudioProcessorEditor& window)
{
    window.setTopLeftPosition (60, 60);
    window.addToDesktop (0);
    window.setVisible (true);
    const bool shown = qvn::test::runMessagesUntil (
        [&]
        {
            auto* peer = window.getPeer();
            return peer != nullptr
                   && holdsViewableWindowOfSize ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), 900,
                                                 480);
        },
        10'000);
    qvn::test::runMessagesFor (500);
    return shown;
}

TEST (HostedWindow, CaptureClickedInTheRealWindowRecordsTheWordAndTheSwellPlays)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display (the test command provides Xvfb)";

    const auto word = qvn::test::spokenWord ("morning", rate);
    ASSERT_GT (word.getNumSamples(), 0);
    const auto take = qvn::test::withSilenceAround (word, 1, (int) (0.5 * rate), (int) (1.0 * rate));

    auto plugin = qvn::test::loadVst3 (QVN_VST3_BUNDLE);
    ASSERT_NE (plugin.instance, nullptr);
    Transport transport (*plugin.instance, take, (std::int64_t) (8.0 * rate)); // 8 s into the song

    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (showWindow (*window)) << "the plug-in's window never showed";
    ASSERT_EQ (window->getWidth(), 900) << "the plug-in's window at its design size";

    // Capture, at the middle of its place in the 900 × 480 design.
    const auto capture = window->getScreenPosition() + juce::Point<int> (350 + 120, 404 + 16);
    ASSERT_TRUE (clickOnScreen (capture)) << "xdotool failed";
    qvn::test::runMessagesFor (400);

    // While it records, the input is drawn as it arrives: the word area's red grows from one
    // screenshot to the next. (The swell display's word area, in the 900 × 480 design.)
    const auto wordArea = juce::Rectangle<int> (258 + 319, 52 + 20, 290, 140) + window->getScreenPosition();
    std::vector<int> drawn { liveInputPixelsIn (wordArea) };
    transport.cue = true;
    while (! transport.takeDone)
    {
        qvn::test::runMessagesFor (250);
        drawn.push_back (liveInputPixelsIn (wordArea));
    }
    EXPECT_GT (drawn.front(), 0) << "the input so far, drawn before the word came";
    // Growing from screenshot to screenshot until the capture ends after the word (the finished
    // word is then drawn in its own colours). A busy machine may draw nothing new between two.
    const auto peak = (size_t) (std::max_element (drawn.begin(), drawn.end()) - drawn.begin());
    juce::String counts;
    for (const auto n : drawn)
        counts << n << " ";
    EXPECT_GE (peak, 3u) << "red pixels per screenshot: " << counts;
    EXPECT_GT (drawn[peak], drawn.front() + 200) << "red pixels per screenshot: " << counts;
    for (size_t i = 1; i <= peak; ++i)
        EXPECT_GE (drawn[i], drawn[i - 1]) << "red pixels per screenshot: " << counts;
    qvn::test::runMessagesFor (1500); // the capture ends after the word; the swell renders on the plug-in's thread
    transport.stopPlaying();

    const auto wordAt =
        (double) (transport.takeStartsAt.load() + (int) (0.5 * rate) + qvn::test::trueOnset (word)) / rate;

    // The project holds the capture, placed where the word was played.
    const auto xml = qvn::test::pluginXml (qvn::test::splitHostState (qvn::test::hostStateOf (*plugin.instance)));
    ASSERT_NE (xml, nullptr);
    const auto* saved = xml->getChildByName ("CAPTURE");
    ASSERT_NE (saved, nullptr) << "the click did not start a capture";
    EXPECT_GT (saved->getIntAttribute ("length"), word.getNumSamples() / 2);
    const auto savedStart = saved->getStringAttribute ("startTL").getLargeIntValue();
    EXPECT_GE ((double) savedStart / rate, 8.0);
    EXPECT_LT ((double) savedStart / rate, wordAt);

    // The next pass over that spot sounds the swell, ending just before the word.
    const auto heard = qvn::test::heardSwell (*plugin.instance, transport.playHead, rate, wordAt - 3.0, wordAt + 0.5);
    EXPECT_NEAR (heard.getEnd(), wordAt, 0.1);
    EXPECT_GT (heard.getLength(), 1.0);

    // With the transport stopped and silence coming in, Preview is the only sound: started by a
    // click, stopped by the P key long before the take is over, started again by the key.
    {
        const juce::AudioBuffer<float> nothing (1, 0);
        Transport stopped (*plugin.instance, nothing, (std::int64_t) (20.0 * rate), false);
        qvn::test::runMessagesFor (1500); // prepared again: the swell is rendered anew
        const auto soundWithin = [&] (int milliseconds)
        {
            stopped.loudest = 0.0f;
            qvn::test::runMessagesFor (milliseconds);
            return stopped.loudest.load();
        };
        EXPECT_EQ (soundWithin (300), 0.0f) << "nothing plays before the press";

        const auto preview = window->getScreenPosition() + juce::Point<int> (596 + 42, 404 + 16);
        ASSERT_TRUE (clickOnScreen (preview)) << "xdotool failed";
        EXPECT_GT (soundWithin (600), 1.0e-4f) << "the click did not start a preview";

        ASSERT_TRUE (pressKey ("p")) << "xdotool failed";
        qvn::test::runMessagesFor (400); // the key, then the fade, with room for a busy machine
        EXPECT_EQ (soundWithin (300), 0.0f) << "the key did not stop the preview";

        ASSERT_TRUE (pressKey ("p")) << "xdotool failed";
        EXPECT_GT (soundWithin (600), 1.0e-4f) << "the key did not start a preview";
    }

    window.reset();
    plugin.instance->releaseResources();
}

TEST (HostedWindow, ATakeClickedInTheRealWindowGivesEveryPhraseItsSwell)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display (the test command provides Xvfb)";

    // Four spoken phrases, 1.3 to 1.8 s of quiet apart, after a second of quiet.
    const char* const texts[] { "morning", "evening", "river", "window" };
    const double quietBefore[] { 1.0, 1.3, 1.55, 1.8 };
    std::vector<juce::AudioBuffer<float>> phrases;
    std::vector<int> phraseAt;
    int length = 0;
    for (size_t k = 0; k < std::size (texts); ++k)
    {
        phrases.push_back (qvn::test::spokenWord (texts[k], rate));
        ASSERT_GT (phrases.back().getNumSamples(), 0);
        length += (int) (quietBefore[k] * rate);
        phraseAt.push_back (length);
        length += phrases.back().getNumSamples();
    }
    juce::AudioBuffer<float> take (1, length + (int) rate);
    take.clear();
    for (size_t k = 0; k < phrases.size(); ++k)
        take.copyFrom (0, phraseAt[k], phrases[k], 0, 0, phrases[k].getNumSamples());

    auto plugin = qvn::test::loadVst3 (QVN_VST3_BUNDLE);
    ASSERT_NE (plugin.instance, nullptr);
    Transport transport (*plugin.instance, take, (std::int64_t) (8.0 * rate));
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (showWindow (*window)) << "the plug-in's window never showed";
    ASSERT_EQ (window->getWidth(), 900) << "the plug-in's window at its design size";

    // Take, on the right half of the Capture Mode selector; then Capture; the take plays; Stop.
    const auto captureButton = window->getScreenPosition() + juce::Point<int> (350 + 120, 404 + 16);
    ASSERT_TRUE (clickOnScreen (window->getScreenPosition() + juce::Point<int> (256 + 66, 412 + 11)));
    qvn::test::runMessagesFor (300);
    ASSERT_TRUE (clickOnScreen (captureButton));
    qvn::test::runMessagesFor (300);
    transport.cue = true;
    while (! transport.takeDone)
        qvn::test::runMessagesFor (100);
    qvn::test::runMessagesFor (300);
    ASSERT_TRUE (clickOnScreen (captureButton)); // it reads Stop now
    qvn::test::runMessagesFor (1000);
    transport.stopPlaying();

    // The project holds the take: four phrases.
    const auto xml = qvn::test::pluginXml (qvn::test::splitHostState (qvn::test::hostStateOf (*plugin.instance)));
    ASSERT_NE (xml, nullptr);
    const auto* saved = xml->getChildByName ("TAKE");
    ASSERT_NE (saved, nullptr) << "the clicks did not record a take";
    EXPECT_EQ (saved->getNumChildElements(), 4);

    // The next pass: a swell rising into each phrase, ending just before it.
    for (size_t k = 0; k < phrases.size(); ++k)
    {
        SCOPED_TRACE (texts[k]);
        const auto onset =
            (double) (transport.takeStartsAt.load() + phraseAt[k] + qvn::test::trueOnset (phrases[k])) / rate;
        const auto heard = qvn::test::heardSwell (*plugin.instance, transport.playHead, rate, onset - 1.2, onset + 0.3);
        EXPECT_NEAR (heard.getEnd(), onset, 0.1);
        EXPECT_GT (heard.getLength(), 1.0);
    }

    window.reset();
    plugin.instance->releaseResources();
}
} // namespace
