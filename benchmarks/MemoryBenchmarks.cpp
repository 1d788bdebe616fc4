// Resident memory per instance, as a host holding many of them feels it: sixteen processors
// prepared at 48 and 96 kHz, idle, idle again after a change of rate and back, then each with a
// 10 s capture restored and rendered. Reported
// as counters (megabytes per instance); the time column means nothing here.
#include "ProcessMemory.h"
#include "Projects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
void BM_ResidentMemoryPerInstance (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    constexpr int instances = 16;
    const auto blob = qvn::bench::projectWith (qvn::bench::noiseTake (2, (int) (10.0 * rate), (int) rate, 0.3f, 9),
                                               rate, (std::int64_t) (4.0 * rate));

    for (auto _ : state)
    {
        const double before = qvn::bench::residentMegabytes();
        std::vector<std::unique_ptr<qvn::PluginProcessor>> processors;
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<qvn::PluginProcessor>());
            processors.back()->setRateAndBufferSizeDetails (rate, 512);
            processors.back()->prepareToPlay (rate, 512);
        }
        const double idle = qvn::bench::residentMegabytes();

        // A host that changes the rate and back: the buffers are freed and allocated again.
        for (auto& processor : processors)
        {
            processor->releaseResources();
            processor->prepareToPlay (rate * 2.0, 512);
            processor->releaseResources();
            processor->prepareToPlay (rate, 512);
        }
        const double idleAgain = qvn::bench::residentMegabytes();

        for (auto& processor : processors)
        {
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            qvn::bench::blocksUntilSwell (*processor, 512);
        }
        const double captured = qvn::bench::residentMegabytes();
        // The rebuild threads give back what only renders work in after a rest of 10 s.
        std::this_thread::sleep_for (std::chrono::milliseconds (10500));
        const double rested = qvn::bench::residentMegabytes();

        state.counters["idle_MB_each"] = (idle - before) / instances;
        state.counters["idle_MB_16"] = idle - before;
        state.counters["idle_after_rate_change_MB_each"] = (idleAgain - before) / instances;
        state.counters["after_10s_capture_MB_each"] = (captured - before) / instances;
        state.counters["after_10s_capture_and_a_rest_MB_each"] = (rested - before) / instances;
        for (auto& processor : processors)
            processor->releaseResources();
    }
}
} // namespace

BENCHMARK (BM_ResidentMemoryPerInstance)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kMillisecond);
