/*
 * Listens to every parameter of a processor and keeps what it hears as one ordered list of events,
 * which the query methods then search. Construction and destruction add and remove the listener,
 * so the processor must outlive the recorder. The list has no lock: edits and queries must not run
 * at the same time.
 */
#include "GestureRecorder.h"

#include <limits>
#include <map>

namespace qvn::test
{
namespace
{
    // Requires every parameter of the processor to be a RangedAudioParameter, because the ID and
    // the unit conversion come from that class.
    juce::RangedAudioParameter& parameterAt (juce::AudioProcessor& processor, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }
} // namespace

GestureRecorder::GestureRecorder (juce::AudioProcessor& p) : processor (p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

GestureRecorder::~GestureRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void GestureRecorder::parameterValueChanged (int index, float newValue)
{
    auto& parameter = parameterAt (processor, index);
    // The host-side value is normalised to 0..1; it is stored in the parameter's own unit, so 0.5
    // on a linear 0 to 100 range is kept as 50.
    recorded.push_back ({ Kind::value, parameter.getParameterID(), parameter.convertFrom0to1 (newValue) });
}

void GestureRecorder::parameterGestureChanged (int index, bool gestureIsStarting)
{
    recorded.push_back (
        { gestureIsStarting ? Kind::begin : Kind::end, parameterAt (processor, index).getParameterID(), 0.0f });
}

juce::StringArray GestureRecorder::changedParameters() const
{
    juce::StringArray ids;
    for (const auto& event : recorded)
        if (event.kind == Kind::value)
            ids.addIfNotAlreadyThere (event.id);
    return ids;
}

int GestureRecorder::gesturesOn (const juce::String& id) const
{
    return (int) std::count_if (recorded.begin(), recorded.end(),
                                [&id] (const Event& e) { return e.kind == Kind::begin && e.id == id; });
}

float GestureRecorder::lastValue (const juce::String& id) const
{
    // Searched from the newest event back, so the first match is the latest value.
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
        if (it->kind == Kind::value && it->id == id)
            return it->plain;
    return std::numeric_limits<float>::quiet_NaN();
}

::testing::AssertionResult GestureRecorder::isOneGesturePerParameter() const
{
    enum class Phase
    {
        before,
        open,
        closed
    };
    // A parameter seen for the first time gets the zero value of Phase, so before must stay the
    // first enumerator.
    std::map<juce::String, Phase> phases;

    // Each parameter has its own phase, so gestures on different parameters may overlap. Begin,
    // value, value, end goes from before to open to closed; another begin then fails, as does a
    // value after the end.
    for (const auto& event : recorded)
    {
        auto& phase = phases[event.id];
        switch (event.kind)
        {
            case Kind::begin:
                if (phase != Phase::before)
                    return ::testing::AssertionFailure() << "a second gesture began on " << event.id;
                phase = Phase::open;
                break;
            case Kind::value:
                if (phase != Phase::open)
                    return ::testing::AssertionFailure() << event.id << " was set outside a gesture";
                break;
            case Kind::end:
                if (phase != Phase::open)
                    return ::testing::AssertionFailure() << "a gesture on " << event.id << " ended without beginning";
                phase = Phase::closed;
                break;
        }
    }

    for (const auto& [id, phase] : phases)
        if (phase == Phase::open)
            return ::testing::AssertionFailure() << "the gesture on " << id << " never ended";

    // A begin followed directly by an end passes the checks above and is caught here. With no
    // events at all the result is success.
    for (const auto& [id, phase] : phases)
        if (! changedParameters().contains (id))
            return ::testing::AssertionFailure() << "a gesture on " << id << " changed nothing";

    return ::testing::AssertionSuccess();
}
} // namespace qvn::test
