#pragma once

#include <functional>

namespace qvn::engine
{
// Runs work (0) … work (count - 1) on two threads: the calling one takes the even items, a helper
// thread the odd ones; when no thread can be started, all run on the calling one. Returns once
// all have run, rethrowing the first exception any of them threw. For offline work only (renders,
// responses), never on the audio thread.
void onTwoCores (int count, const std::function<void (int)>& work);
} // namespace qvn::engine
