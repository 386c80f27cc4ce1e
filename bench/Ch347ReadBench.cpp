// A 16 MB SPI flash read through the CH347's SPI side at 60 MHz, on the model of the device
// (two answer frames held, 125 us a high-speed bulk transfer, 2 us a frame on the device): how
// close a read in 64 KB and in 4 KB commands comes to the floor, eight clocks a byte plus one
// USB transfer's latency a command, and the USB transfers each costs. Goal: within 1.10 of the floor.
#include "Ch347SpiMaster.h"
#include "FlashReadRun.h"
#include "SimByteBus.h"
#include "SimCh347.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSize = 16u << 20;
constexpr double kLimit = 1.10;

FlashReadRun::Result readAll(uint32_t chunk)
{
    auto bus = std::make_shared<SimByteBus>();
    auto far = std::make_shared<SimCh347>(bus);
    auto flash = std::make_shared<ReadOnlyFlash>(kSize);
    far->spi().insert(flash);
    Ch347SpiMaster master(far, Ch347Usb::Model::T, 0);
    return FlashReadRun::readAll(master, *far, *flash, kSize, chunk);
}

} // namespace

int main()
{
    try {
        const SimCh347::Options model;
        const double wire = kSize * 8 / 60e6;
        // The IN transfers are under way while the OUT goes: one transfer's latency a command.
        const double roundTrip = std::chrono::duration<double>(model.transferLatency).count();
        std::printf("16 MB read through the CH347 SPI side at 60 MHz: %.3f s on the wire\n", wire);
        bool met = true;
        for (uint32_t chunk : {65536u, 4096u}) {
            const FlashReadRun::Result result = readAll(chunk);
            const double floor = wire + (kSize / chunk) * roundTrip;
            const double ratio = result.seconds / floor;
            met = met && ratio <= kLimit && result.mismatches == 0;
            std::printf("%5u-byte commands: %.3f s on the model's clock, floor %.3f s, %.4f of it (limit %.2f), "
                        "%u round trips, %u USB transfers%s\n",
                        chunk, result.seconds, floor, ratio, kLimit, result.roundTrips, result.transfers,
                        result.mismatches ? ", READ WRONG" : "");
        }
        return met ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
