// Times writes to a 4 MB SPI flash (W25Q32) through the guarded change on the CH341A model: one
// unread answer held, 1 ms a USB transfer, 14.7 us a SPI byte with the adapter's gaps, the
// datasheet's typical 0.4 ms page program, 45 ms 4 KB and 150 ms 64 KB erase. Each figure is on
// the model's clock, so other processes do not count:
//   a random image onto an erased chip (backup, programs, read-back) against two reads plus
//   pages x (page bytes on the wire + program time);
//   a random image over another one against the same plus a 64 KB erase per block;
//   one byte changed: one 4 KB erase and at most 16 page programs.
#include "Ch341aSpiMaster.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SpiChangeRun.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 1.15;
constexpr std::chrono::nanoseconds kByteTime{14700};
constexpr double kPageProgram = 0.0004;
constexpr double kBlockErase = 0.150;

using SpiChangeRun::Run;

// One write of image onto a W25Q32 that holds before, with a backup, through the CH341A model.
Run write(const std::vector<uint8_t> &before, const std::vector<uint8_t> &image, const std::filesystem::path &folder)
{
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    flash->memory() = before;
    auto device = std::make_shared<SimCh341a>(std::make_shared<SimByteBus>(),
                                              SimCh341a::Options{1, std::chrono::milliseconds(1), kByteTime});
    device->spi().insert(flash);
    return SpiChangeRun::write(std::make_shared<Ch341aSpiMaster>(device), *device, *flash, "W25Q32", image, folder);
}

bool report(const char *what, const Run &run, double expected)
{
    return SpiChangeRun::report(what, run, expected, kGoal);
}

} // namespace

int main()
{
    try {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavlet-spi-change-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const uint32_t size = 4u << 20, pages = size / 256, blocks = size / 65536;
        const double byte = std::chrono::duration<double>(kByteTime).count();
        const double read = size * byte;
        const double programming = pages * ((4 + 256) * byte + kPageProgram);
        const std::vector<uint8_t> erased(size, 0xFF);
        const std::vector<uint8_t> first = SpiChangeRun::randomBytes(size, 1), second = SpiChangeRun::randomBytes(size, 2);

        bool met = report("random onto erased", write(erased, first, folder), 2 * read + programming);
        met = report("random over random", write(first, second, folder), 2 * read + programming + blocks * kBlockErase)
              && met;
        std::vector<uint8_t> oneByte = first;
        oneByte[0x123456] ^= 0x5A;
        const Run small = write(first, oneByte, folder);
        report("one byte changed", small, 2 * read + 16 * ((4 + 256) * byte + kPageProgram) + 0.045);
        const bool smallMet = small.verified && small.erases == 1 && small.programs <= 16;
        std::printf("one byte changed: %u erase (goal 1 of 4 KB), %u page programs (goal at most 16)\n", small.erases,
                    small.programs);
        std::filesystem::remove_all(folder);
        return met && smallMet ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
