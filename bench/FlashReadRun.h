#pragma once

#include "ReadOnlyFlash.h"
#include "SpiCommand.h"

#include <chrono>
#include <cstdint>
#include <vector>

// The whole of a read-only flash read through an adapter's SPI master in commands of chunk
// bytes, timed on the model's clock, for the read benchmarks. far is the model of the device
// behind master: its clock, its USB transfers and the faults it and its SPI side saw.
namespace FlashReadRun {

struct Result {
    double seconds;
    unsigned roundTrips;
    unsigned transfers;
    unsigned long mismatches;
};

template <typename Master, typename Far>
Result readAll(Master &master, Far &far, const ReadOnlyFlash &flash, uint32_t size, uint32_t chunk)
{
    // The first exchange drains what an earlier run may have left (and sets the adapter up);
    // not part of the read.
    master.run({{{0x05}, 1}});
    const auto start = far.elapsed();
    const unsigned trips = master.roundTrips();
    const unsigned transfers = far.outTransfers() + far.inTransfers();
    unsigned long mismatches = 0;
    for (uint32_t address = 0; address < size; address += chunk) {
        const SpiCommand read{{0x03, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address)},
                              chunk};
        const std::vector<uint8_t> data = master.run({read})[0];
        for (uint32_t i = 0; i < chunk; ++i)
            mismatches += data[i] != flash.at(address + i);
    }
    mismatches += far.faults().size() + far.spi().faults().size();
    return {std::chrono::duration<double>(far.elapsed() - start).count(), master.roundTrips() - trips,
            far.outTransfers() + far.inTransfers() - transfers, mismatches};
}

} // namespace FlashReadRun
