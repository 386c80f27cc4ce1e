// Kavlet's FTDI SPI master on a model of an FT232H behind usbfs (umockdev, libftdi1 as on a real
// machine), at 30 MHz: an 8 MB read of a W25Q128 against its floor (the bytes on the wire), and a
// random image onto its erased first 8 MB, with the backup read and the read-back a change does,
// against reads + pages x (page on the wire + program time), the goals being 1.10 and 1.15. The model costs 125 us a USB transfer and 8.5 us a
// packet on top of the MPSSE's clocks. Times are the model's: only the transfers move its clock.
// With "flashrom" as argument, also flashrom's ft2232_spi reading the whole chip on the same
// model (its divisor 2 is 30 MHz on the FT232H), against the same floor, and writing the same
// image onto the erased first 8 MB.
#include "ChangeStep.h"
#include "DeviceEngine.h"
#include "FtdiAddress.h"
#include "FtdiSpiMaster.h"
#include "LibFtdiLink.h"
#include "QuietChange.h"
#include "SimFtdi.h"
#include "SimSpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "UmockdevUsb.h"
#include "UmockdevFtdi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kSize = 8u << 20;
constexpr uint32_t kClockHz = 30'000'000;

double wireSeconds(uint64_t bytes)
{
    return double(bytes) * 8 / kClockHz;
}

double modelSeconds(SimFtdi &board, uint64_t since)
{
    return double(board.channel(0).nowNs() - since) / 1e9;
}

// The whole chip read into back, in the chip access's runs; the model's seconds it took.
double readAll(SimFtdi &board, SpiFlashChipAccess &access, std::vector<uint8_t> &back)
{
    const uint64_t start = board.channel(0).nowNs();
    for (uint32_t at = 0; at < kSize; at += access.readRun(at))
        access.read(at, back.data() + at, std::min(access.readRun(at), kSize - at));
    return modelSeconds(board, start);
}

std::vector<uint8_t> benchKavlet(SimFtdi &board, SimSpiFlash &flash)
{
    auto master = std::make_shared<FtdiSpiMaster>(LibFtdiLink::open(FtdiAddress::parse("ftdi")), kClockHz);
    SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());
    std::vector<uint8_t> back(kSize);
    unsigned tripsBefore = master->roundTrips();
    const double read = readAll(board, access, back);
    const double readFloor = wireSeconds(kSize);
    std::printf("read 8 MB in the chip access's %u KB runs: %.3f s, floor %.3f s, ratio %.3f (goal 1.10), %u round "
                "trips\n",
                access.readRun(0) / 1024, read, readFloor, read / readFloor, master->roundTrips() - tripsBefore);
    uint64_t start = board.channel(0).nowNs();
    for (uint32_t at = 0; at < kSize; at += 65536)
        master->run({{{0x03, static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8), 0}, 65536}});
    const double wide = modelSeconds(board, start);
    std::printf("read 8 MB in 64 KB commands: %.3f s, ratio %.3f\n", wide, wide / readFloor);

    // As a change goes onto an erased chip: the backup read, the pages, the read-back.
    std::vector<uint8_t> image(kSize);
    std::mt19937 random(7);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(random());
    const double backup = readAll(board, access, back);
    // The pages as the change's engine hands them to the chip access: each exchange's write and
    // read transfers are shared by the pages it carries.
    std::vector<ChangeStep> steps;
    for (uint32_t at = 0; at < kSize; at += access.writeRun(at))
        steps.push_back({ChangeStep::Action::Program, at, access.writeRun(at)});
    QuietChange quiet;
    tripsBefore = master->roundTrips();
    start = board.channel(0).nowNs();
    DeviceEngine::runSteps(access, image, steps, quiet);
    const double pagesTime = modelSeconds(board, start);
    const unsigned pageTrips = master->roundTrips() - tripsBefore;
    const double verify = readAll(board, access, back);
    const uint32_t pages = kSize / 256;
    const double pageFloor = wireSeconds(4 + 256) + double(flash.sheet().programTime.count()) / 1e6;
    const double floor = 2 * readFloor + pages * pageFloor;
    const double total = backup + pagesTime + verify;
    std::printf("write 8 MB (backup read, %u pages, read-back): %.3f s, reads + pages x (page + program) %.3f s, "
                "ratio %.3f (goal 1.15); the pages alone %.3f s against %.3f s in %u round trips\n",
                pages, total, floor, total / floor, pagesTime, pages * pageFloor, pageTrips);
    std::printf("image %s\n", back == image ? "read back" : "NOT read back");
    return image;
}

// flashrom reads the whole 16 MB; it does not sleep while reading, so the model's clock still
// moves only with the transfers.
void benchFlashrom(SimFtdi &board)
{
    const uint64_t start = board.channel(0).nowNs();
    const int status = std::system("flashrom -p ft2232_spi:type=232H,divisor=2 -r /tmp/kavlet-ftdi-bench.bin "
                                   "> /tmp/kavlet-ftdi-bench.log 2>&1");
    const double read = modelSeconds(board, start);
    std::printf("flashrom read 16 MB: status %d, %.3f s, floor %.3f s, ratio %.3f (log in /tmp/kavlet-ftdi-bench.log)\n",
                status, read, wireSeconds(2 * kSize), read / wireSeconds(2 * kSize));
}

// flashrom writes the same random image onto the erased first 8 MB, as a layout region: it reads
// the region, programs its pages and reads it back, as the change does. It sleeps between its
// status polls, which the model does not see, so this is a lower bound of its time.
void benchFlashromWrite(SimFtdi &board, SimSpiFlash &flash, const std::vector<uint8_t> &image)
{
    std::fill(flash.memory().begin(), flash.memory().end(), 0xFF);
    std::vector<uint8_t> whole(image);
    whole.resize(2 * kSize, 0xFF);
    std::FILE *file = std::fopen("/tmp/kavlet-ftdi-bench-image.bin", "wb");
    std::FILE *layout = std::fopen("/tmp/kavlet-ftdi-bench.layout", "w");
    if (!file || !layout || std::fwrite(whole.data(), 1, whole.size(), file) != whole.size()
        || std::fputs("00000000:007fffff first\n", layout) < 0 || std::fclose(file) != 0 || std::fclose(layout) != 0)
        throw std::runtime_error("cannot write flashrom's image and layout in /tmp");
    const uint64_t start = board.channel(0).nowNs();
    const int status = std::system("flashrom -p ft2232_spi:type=232H,divisor=2 -l /tmp/kavlet-ftdi-bench.layout "
                                   "-i first -N -w /tmp/kavlet-ftdi-bench-image.bin "
                                   ">> /tmp/kavlet-ftdi-bench.log 2>&1");
    const double write = modelSeconds(board, start);
    const bool same = std::equal(image.begin(), image.end(), flash.memory().begin());
    std::printf("flashrom write 8 MB: status %d, %.3f s on the model's clock, image %s\n", status, write,
                same ? "written" : "NOT written");
}

} // namespace

int main(int argc, char **argv)
{
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    try {
        UmockdevFtdi usb;
        usb.followRealTime(false);
        auto board = std::make_shared<SimFtdi>(SimFtdi::Options{});
        std::shared_ptr<SimSpiFlash> flash(SimSpiFlash::create("W25Q128"));
        board->channel(0).insert(flash);
        usb.plug(2, board);
        const std::vector<uint8_t> image = benchKavlet(*board, *flash);
        if (argc > 1 && std::strcmp(argv[1], "flashrom") == 0) {
            benchFlashrom(*board);
            benchFlashromWrite(*board, *flash, image);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
