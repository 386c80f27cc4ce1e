#include "SpiClockTrial.h"

#include "SpiMaster.h"

#include <cstdio>

namespace {

std::vector<std::vector<uint8_t>> sample(SpiMaster &master)
{
    return master.run({SpiCommand{{0x9F}, 3}, SpiCommand{{0x5A, 0, 0, 0, 0}, 256}, SpiCommand{{0x03, 0, 0, 0}, 4096}});
}

} // namespace

std::string SpiClockTrial::clockText(uint32_t hz)
{
    char text[32];
    if (hz >= 1'000'000)
        std::snprintf(text, sizeof text, "%g MHz", hz / 1e6);
    else
        std::snprintf(text, sizeof text, "%g kHz", hz / 1e3);
    return text;
}

SpiClockTrial::Result SpiClockTrial::run(SpiMaster &master, const std::vector<uint32_t> &clocks,
                                         const std::function<void(uint32_t)> &setClock)
{
    setClock(clocks.back());
    const std::vector<std::vector<uint8_t>> slow = sample(master);
    std::string unstable;
    const auto settle = [&](uint32_t hz) {
        if (unstable.empty())
            return Result{hz, "SPI at " + clockText(hz) + ", which reads as " + clockText(clocks.back()) + " does"};
        return Result{hz, "reads at " + unstable + " were not stable; using " + clockText(hz)};
    };
    for (std::size_t at = 0; at + 1 < clocks.size(); ++at) {
        setClock(clocks[at]);
        if (sample(master) == slow)
            return settle(clocks[at]);
        unstable += (unstable.empty() ? "" : ", ") + clockText(clocks[at]);
    }
    setClock(clocks.back());
    return settle(clocks.back());
}
