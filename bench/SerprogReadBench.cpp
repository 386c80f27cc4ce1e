// An 8 MB SPI flash read through a serprog board, on the model of the board at its serial line
// (a 64-byte serial buffer, 4 KB reads at most, 1 us a byte on the USB link, 1 ms a turnaround)
// at the clock it grants for 12 MHz: how close the read comes to what the link and the clock
// allow (every byte over the link and on the wire, no turnaround), which it should within 1.10,
// and how many round trips it took.
#include "SerprogSpiMaster.h"
#include "SimSerprog.h"
#include "SimSerprogLink.h"
#include "SimSpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr double kLimit = 1.10;

SimSpiFlashSheet eightMegabytes()
{
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("W25Q32");
    sheet.name = "W25Q64";
    sheet.jedecId = {0xEF, 0x40, 0x17};
    sheet.size = 8u << 20;
    return sheet;
}

} // namespace

int main()
{
    try {
        const SimSerprog::Firmware firmware;
        auto device = std::make_shared<SimSerprog>(firmware);
        auto chip = std::make_shared<SimSpiFlash>(eightMegabytes());
        for (std::size_t a = 0; a < chip->memory().size(); ++a)
            chip->memory()[a] = static_cast<uint8_t>(a * 13 + (a >> 12));
        device->insert(chip);
        auto link = std::make_shared<SimSerprogLink>(device);
        auto master = std::make_shared<SerprogSpiMaster>(link, 12000);
        SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());

        const auto start = device->elapsed();
        const unsigned tripsBefore = master->roundTrips();
        std::vector<uint8_t> data(access.size());
        uint64_t linkBytes = 0;
        for (uint32_t at = 0; at < access.size();) {
            const uint32_t run = access.readRun(at);
            access.read(at, data.data() + at, run);
            at += run;
        }
        const double seconds = std::chrono::duration<double>(device->elapsed() - start).count();
        const unsigned trips = master->roundTrips() - tripsBefore;
        // Each 4 KB read: its request (O_SPIOP's 7 bytes and the 4 of the command) and its answer.
        const uint64_t reads = access.size() / firmware.readMax;
        linkBytes = reads * (7 + 4 + 1) + access.size();
        const double wire = 8.0 * (access.size() + 4 * reads) / master->grantedHz();
        const double floor = std::chrono::duration<double>(firmware.byteTime).count() * double(linkBytes) + wire;
        unsigned long mismatches = 0;
        for (std::size_t a = 0; a < data.size(); ++a)
            mismatches += data[a] != chip->memory()[a];
        const double ratio = seconds / floor;
        std::printf("8 MB read over serprog at %u kHz granted: %.3f s on the model's clock, %u round trips, "
                    "floor %.3f s (link %.3f s, wire %.3f s): %.3f of it (goal %.2f)%s\n",
                    master->grantedHz() / 1000, seconds, trips, floor, floor - wire, wire, ratio, kLimit,
                    mismatches ? ", DATA WRONG" : "");
        return ratio <= kLimit && mismatches == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kavlet_bench_serprogread: %s\n", error.what());
        return 2;
    }
}
