// A 4 MB SPI flash read through the CH341A's SPI side, on the model of the device holding one
// unread answer packet, 1 ms per USB transfer and 14.7 us per SPI byte: how close a read in
// 64 KB and in 4 KB commands comes to the adapter's byte time, and the USB transfers each costs.
#include "Ch341aSpiMaster.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "ReadOnlyFlash.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSize = 4u << 20;
constexpr double kLimit = 1.05;
constexpr std::chrono::nanoseconds kByteTime{14700};

struct Result {
    double seconds;
    unsigned roundTrips;
    unsigned transfers;
    unsigned long mismatches;
};

Result readAll(uint32_t chunk)
{
    auto bus = std::make_shared<SimByteBus>();
    auto far = std::make_shared<SimCh341a>(bus, SimCh341a::Options{1, std::chrono::milliseconds(1), kByteTime});
    auto flash = std::make_shared<ReadOnlyFlash>(kSize);
    far->spi().insert(flash);
    Ch341aSpiMaster master(far);
    // The first exchange drains what an earlier run may have left; not part of the read.
    master.run({{{0x05}, 1}});
    const auto start = far->elapsed();
    const unsigned trips = master.roundTrips();
    const unsigned transfers = far->outTransfers() + far->inTransfers();
    unsigned long mismatches = far->faults().size() + far->spi().faults().size();
    for (uint32_t address = 0; address < kSize; address += chunk) {
        const SpiCommand read{{0x03, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address)},
                              chunk};
        const std::vector<uint8_t> data = master.run({read})[0];
        for (uint32_t i = 0; i < chunk; ++i)
            mismatches += data[i] != flash->at(address + i);
    }
    return {std::chrono::duration<double>(far->elapsed() - start).count(), master.roundTrips() - trips,
            far->outTransfers() + far->inTransfers() - transfers, mismatches};
}

} // namespace

int main()
{
    try {
        const double byteTime = std::chrono::duration<double>(kByteTime).count() * kSize;
        std::printf("4 MB read through the CH341A SPI side, adapter's byte time %.2f s\n", byteTime);
        bool met = true;
        for (uint32_t chunk : {65536u, 4096u}) {
            const Result result = readAll(chunk);
            const double ratio = result.seconds / byteTime;
            met = met && ratio <= kLimit && result.mismatches == 0;
            std::printf("%5u-byte commands: %.2f s on the model's clock, %.4f of the byte time (limit %.2f), "
                        "%u round trips, %u USB transfers%s\n",
                        chunk, result.seconds, ratio, kLimit, result.roundTrips, result.transfers,
                        result.mismatches ? ", READ WRONG" : "");
        }
        return met ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
