// A 4 MB SPI flash read through the CH341A's SPI side, on the model of the device holding one
// unread answer packet, 1 ms per USB transfer and 14.7 us per SPI byte: how close a read in
// 64 KB and in 4 KB commands comes to the adapter's byte time, and the USB transfers each costs.
#include "Ch341aSpiMaster.h"
#include "FlashReadRun.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSize = 4u << 20;
constexpr double kLimit = 1.05;
constexpr std::chrono::nanoseconds kByteTime{14700};

FlashReadRun::Result readAll(uint32_t chunk)
{
    auto bus = std::make_shared<SimByteBus>();
    auto far = std::make_shared<SimCh341a>(bus, SimCh341a::Options{1, std::chrono::milliseconds(1), kByteTime});
    auto flash = std::make_shared<ReadOnlyFlash>(kSize);
    far->spi().insert(flash);
    Ch341aSpiMaster master(far);
    return FlashReadRun::readAll(master, *far, *flash, kSize, chunk);
}

} // namespace

int main()
{
    try {
        const double byteTime = std::chrono::duration<double>(kByteTime).count() * kSize;
        std::printf("4 MB read through the CH341A SPI side, adapter's byte time %.2f s\n", byteTime);
        bool met = true;
        for (uint32_t chunk : {65536u, 4096u}) {
            const FlashReadRun::Result result = readAll(chunk);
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
