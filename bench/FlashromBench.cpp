// flashrom and Kavlet on one CH341A model behind usbfs (umockdev), so each drives it with its own
// USB code: a 4 MB W25Q32 read, and a random image onto the erased chip (flashrom without its
// verify; Kavlet with its backup and read-back, as it always writes). The model holds one unread
// answer and costs 1 ms a USB transfer and 14.7 us a SPI byte; while no transfer is under way
// its clock runs with the wall clock, since flashrom sleeps between its status polls. Times are
// the model's; on this machine flashrom reads 4 MB in about 67 s, and Kavlet in 0.94 of that.
// Needs flashrom (Debian's package); takes several minutes of wall time.
#include "BackupStore.h"
#include "Ch341aSpiMaster.h"
#include "Ch341aUsb.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "DeviceEngine.h"
#include "LibusbBulkPipe.h"
#include "QuietChange.h"
#include "RandomBytes.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimSpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "UmockdevUsb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr std::chrono::nanoseconds kByteTime{14700};

struct Bench {
    std::shared_ptr<SimCh341a> device = std::make_shared<SimCh341a>(
        std::make_shared<SimByteBus>(), SimCh341a::Options{1, std::chrono::milliseconds(1), kByteTime});
    std::shared_ptr<SimSpiFlash> flash{SimSpiFlash::create("W25Q32")};
    UmockdevUsb usb;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavlet-flashrom-bench";

    Bench()
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        usb.plug(4, device);
        usb.followRealTime();
        device->spi().insert(flash);
    }
    ~Bench() { std::filesystem::remove_all(folder); }

    // Seconds on the model's clock that action took.
    template <typename Action> double timed(Action action)
    {
        const auto start = device->elapsed();
        action();
        return std::chrono::duration<double>(device->elapsed() - start).count();
    }

    void flashrom(const std::string &arguments)
    {
        const std::string log = (folder / "flashrom.log").string();
        if (std::system(("flashrom -p ch341a_spi " + arguments + " > " + log + " 2>&1").c_str()) != 0)
            throw std::runtime_error("flashrom " + arguments + " failed; see " + log);
    }
};

void report(const char *what, double flashrom, double kavlet)
{
    std::printf("%-34s flashrom %7.1f s, Kavlet %7.1f s (%.2f of flashrom's)\n", what, flashrom, kavlet,
                kavlet / flashrom);
}

} // namespace

int main(int, char **argv)
{
    // libusb must meet the testbed, never the machine's devices.
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    try {
        Bench bench;
        const uint32_t size = static_cast<uint32_t>(bench.flash->memory().size());
        const Bytes image = randomBytes(size, 1);
        bench.flash->memory() = randomBytes(size, 2);
        const std::string readFile = (bench.folder / "read.bin").string();
        const double flashromRead = bench.timed([&] { bench.flashrom("-r " + readFile); });

        auto master = std::make_shared<Ch341aSpiMaster>(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
        SpiFlashChipAccess chip(master, SpiFlashIdentity::identify(*master, "W25Q32").type());
        QuietChange quiet;
        Bytes read;
        const double kavletRead = bench.timed(
            [&] { DeviceEngine::readDevice(chip, quiet, [&read](uint8_t value) { read.push_back(value); }); });
        if (read != bench.flash->memory())
            throw std::runtime_error("Kavlet's read differs from the chip");
        report("4 MB read", flashromRead, kavletRead);

        const std::string imageFile = (bench.folder / "image.bin").string();
        std::ofstream(imageFile, std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
        bench.flash->memory().assign(size, 0xFF);
        const double flashromWrite = bench.timed([&] { bench.flashrom("--noverify -w " + imageFile); });
        if (bench.flash->memory() != image)
            throw std::runtime_error("flashrom's write differs from the image");

        bench.flash->memory().assign(size, 0xFF);
        BackupStore backups((bench.folder / "backups").string());
        ChipSite site{chip, chip, "W25Q32", {{(bench.folder / "chip.lock").string(), "the bench chip"}}, {}, {}};
        ChipChange::Request request;
        request.image = image;
        request.method = ChipChange::Method::ChangedPages;
        request.backups = &backups;
        ChipChange::Outcome outcome;
        const double kavletWrite = bench.timed([&] { outcome = ChipChange(site, quiet).run(request); });
        if (!outcome.verify.ok() || bench.flash->memory() != image)
            throw std::runtime_error("Kavlet's write differs from the image");
        report("random image onto the erased chip", flashromWrite, kavletWrite);
        std::printf("(flashrom: a read, then the programs, without its verify; Kavlet: backup read, programs and\n"
                    "read-back; with its verify read, flashrom's write would take about %.1f s)\n",
                    flashromWrite + flashromRead);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
