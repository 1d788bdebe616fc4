/*
 * Keeps one atomic float per row of the parameter table and finds the row by identifier. Writes
 * through either `set` pass through `legalValue`, while `setRaw` skips it. Readers take single
 * values with `get`, a whole tree, or the pointers from `raw`.
 */
#include "ParameterValues.h"

#include <cmath>
#include <limits>

namespace qvn::params
{
ParameterValues::ParameterValues() noexcept
{
    for (size_t i = 0; i < numParameters; ++i)
        values[i] = table[i].defaultValue;
}

bool ParameterValues::set (const char* id, double plainValue) noexcept
{
    const auto index = indexOf (id);
    if (index >= numParameters)
        return false;
    values[index] = legalValue (table[index], plainValue);
    return true;
}

void ParameterValues::setRaw (const char* id, float value) noexcept
{
    if (const auto index = indexOf (id); index < numParameters)
        values[index] = value;
}

float ParameterValues::get (const char* id) const noexcept
{
    const auto index = indexOf (id);
    return index < numParameters ? values[index].load() : 0.0f;
}

void ParameterValues::set (const juce::ValueTree& state) noexcept
{
    for (const auto& child : state)
    {
        // A missing value becomes NaN and is skipped, so that parameter keeps what it holds now.
        const double value = child.getProperty ("value", std::numeric_limits<double>::quiet_NaN());
        if (std::isfinite (value))
            set (child.getProperty ("id").toString().toRawUTF8(), value);
    }
}

juce::ValueTree ParameterValues::tree() const
{
    auto state = defaultTree();
    // Looked up by identifier because the tree's children are sorted, not in table order.
    for (size_t i = 0; i < numParameters; ++i)
        state.getChildWithProperty ("id", table[i].id).setProperty ("value", values[i].load(), nullptr);
    return state;
}

RawValues ParameterValues::raw() const noexcept
{
    // These point into this object, which must outlive them.
    RawValues raw {};
    for (size_t i = 0; i < numParameters; ++i)
        raw[i] = &values[i];
    return raw;
}
} // namespace qvn::params
