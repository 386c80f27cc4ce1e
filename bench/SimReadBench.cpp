// Times a full 24C16 read through the simulated adapter against the bus floor: 113 line changes
// per byte, each held at least one 5 us half period. The figure from the median byte leaves out
// the time the scheduler gave to other processes; the goal is on the wall time. Also times one
// simulator register write.
#include "SimulatedAdapter.h"
#include "TPORT.h"
#include "portcon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double simWriteNanoseconds(SimulatedAdapter &adapter)
{
    constexpr int kWrites = 10'000'000;
    const auto start = Clock::now();
    for (int i = 0; i < kWrites; ++i)
        adapter.write(0x378, static_cast<uint8_t>(i & 1));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kWrites;
}

} // namespace

int main()
{
    auto adapter = std::make_shared<SimulatedAdapter>(0x378);
    SimChip *chip = adapter->insertChip("24C16");
    for (std::size_t a = 0; a < chip->size(); ++a)
        chip->setByte(a, static_cast<uint8_t>(a * 7));
    PortIO.setBackend(adapter);
    DataPort = 0x378;
    StatusPort = 0x379;
    ControlPort = 0x37A;

    int mismatches = 0;
    std::vector<double> byteSeconds;
    byteSeconds.reserve(chip->size());
    const auto start = Clock::now();
    for (int block = 0; block < 8; ++block) {
        for (int address = 0; address < 256; ++address) {
            const auto byteStart = Clock::now();
            const uint8_t value = ReadByte24C(static_cast<uint8_t>(block), static_cast<uint8_t>(address));
            byteSeconds.push_back(std::chrono::duration<double>(Clock::now() - byteStart).count());
            mismatches += value != chip->byteAt(block * 256 + address);
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double floor = 113.0 * 2048 * 5e-6;
    const double ratio = wall / floor;
    std::nth_element(byteSeconds.begin(), byteSeconds.begin() + byteSeconds.size() / 2, byteSeconds.end());
    const double medianRatio = byteSeconds[byteSeconds.size() / 2] * 2048 / floor;

    std::printf("24C16 full read: %.3f s, bus floor %.3f s, ratio %.3f (goal <= 1.05) %s\n", wall, floor, ratio,
                ratio <= 1.05 ? "met" : "MISSED");
    std::printf("ratio from the median byte: %.3f\n", medianRatio);
    std::printf("simulator register write: %.1f ns (goal well under 250 ns)\n", simWriteNanoseconds(*adapter));
    if (mismatches != 0) {
        std::printf("%d bytes read wrong\n", mismatches);
        return 1;
    }
    return ratio <= 1.05 ? 0 : 2;
}
