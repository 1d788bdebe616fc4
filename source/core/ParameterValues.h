#pragma once

#include "Parameters.h"

#include <array>
#include <atomic>

namespace qvn::params
{
// Where the parameters' plain values live, in table order: the host's parameters in the plug-in,
// a ParameterValues elsewhere. Written by the host or the window, read by the audio thread.
using RawValues = std::array<const std::atomic<float>*, numParameters>;

// The value of the parameter `id` as it stands: `valueOf<ids::gapMs> (values)`.
template <const char* const& id>
float valueOf (const RawValues& values) noexcept
{
    return values[rowOf<id>()]->load();
}

// The twenty parameters held without a host: for the command-line renderer and for tests. Values
// are made legal as the host's parameters make them.
class ParameterValues
{
public:
    ParameterValues() noexcept;

    // False for an unknown identifier.
    bool set (const char* id, double plainValue) noexcept;
    float get (const char* id) const noexcept;

    // Stores `value` as it comes, past the parameter's checks, as a careless host can.
    void setRaw (const char* id, float value) noexcept;

    // Sets every parameter that `state` (a tree of "PARAM" children) holds a value for.
    void set (const juce::ValueTree& state) noexcept;

    RawValues raw() const noexcept;

    // The parameter tree of these values, laid out as the host's parameters lay out theirs.
    juce::ValueTree tree() const;

private:
    std::array<std::atomic<float>, numParameters> values;
};
} // namespace qvn::params
