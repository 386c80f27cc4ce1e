// Times writes to a 4 MB SPI flash (W25Q32) through the guarded change on the CH341A model: one
// unread answer held, 1 ms a USB transfer, 14.7 us a SPI byte with the adapter's gaps, the
// datasheet's typical 0.4 ms page program, 45 ms 4 KB and 150 ms 64 KB erase. Each figure is on
// the model's clock, so other processes do not count. The backup's blocks that the change
// touches are read a second time before it: the whole chip for a full rewrite (its cost against
// a change without it is printed), one 4 KB block for one byte.
//   a random image onto an erased chip (backup, second read, programs, read-back) against three
//   reads plus pages x (page bytes on the wire + program time), goal 1.15;
//   a random image over another one against the same plus a 64 KB erase per block, goal 1.15;
//   one byte changed: one 4 KB erase, at most 16 page programs, within 1.05 of the backup, the
//   block read twice, the erase, its pages and the read-back.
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
constexpr double kSmallGoal = 1.05;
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

// The second read against the change it guards.
void confirmationCost(const char *what, const Run &run, double confirmation)
{
    std::printf("%-28s the second read takes %.1f s: %.2f times a change without it\n", what, confirmation,
                run.seconds / (run.seconds - confirmation));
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

        const Run onto = write(erased, first, folder);
        bool met = SpiChangeRun::report("random onto erased", onto, 3 * read + programming, kGoal);
        confirmationCost("random onto erased", onto, read);
        const Run over = write(first, second, folder);
        met = SpiChangeRun::report("random over random", over, 3 * read + programming + blocks * kBlockErase, kGoal) && met;
        confirmationCost("random over random", over, read);
        std::vector<uint8_t> oneByte = first;
        oneByte[0x123456] ^= 0x5A;
        const Run small = write(first, oneByte, folder);
        const double block = 4096 * byte;
        const bool smallInTime =
            SpiChangeRun::report("one byte changed", small, 2 * read + block + 16 * ((4 + 256) * byte + kPageProgram) + 0.045,
                   kSmallGoal);
        const bool smallMet = smallInTime && small.erases == 1 && small.programs <= 16;
        std::printf("one byte changed: %u erase (goal 1 of 4 KB), %u page programs (goal at most 16)\n", small.erases,
                    small.programs);
        std::filesystem::remove_all(folder);
        return met && smallMet ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
