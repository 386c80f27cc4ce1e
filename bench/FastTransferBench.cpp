// Times a 24C16 read and write on the simulated adapter, with the fast transfers (sequential
// reads, page writes) and byte by byte, against the floors the bus allows: its line changes
// held 5 us each, and for writes the chip's write cycle once per page. All wall time, one run.
#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "EepromChipAccess.h"
#include "OperationObserver.h"
#include "PortChipAccess.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "TPORT.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kHalfPeriod = 5e-6;

class SilentObserver : public OperationObserver {
public:
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

double seconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool report(const char *what, double ratio, double goal, bool atMost)
{
    const bool met = atMost ? ratio <= goal : ratio >= goal;
    std::printf("%-44s %7.3f (goal %s %.2f) %s\n", what, ratio, atMost ? "<=" : ">=", goal, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main()
{
    auto adapter = std::make_shared<SimulatedAdapter>(0x378);
    SimChip *chip = adapter->insertChip(EepromTypes::byName("24C16"));
    PortIO.setBackend(adapter);
    DataPort = 0x378;
    StatusPort = 0x379;
    ControlPort = 0x37A;
    const DeviceEntry &entry = *DeviceCatalogue::findByName("24C16");
    DeviceCatalogue::select(entry);
    const EepromType &type = *entry.type;
    std::vector<uint8_t> image(type.size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 256);

    SilentObserver observer;
    std::vector<uint8_t> read;
    const auto sink = [&read](uint8_t value) { read.push_back(value); };
    auto master = std::make_shared<BitBangMaster>();
    EepromChipAccess fast(master, type, EepromChipAccess::Mode::Fast);
    PortChipAccess bytes;

    const double fastWrite = seconds([&] { DeviceEngine::writeDevice(fast, image, observer); });
    const bool writtenRight = chip->memory() == image;
    const uint64_t before = master->lineChanges();
    read.clear();
    const double fastRead = seconds([&] { DeviceEngine::readDevice(fast, observer, sink); });
    const double fastReadFloor = static_cast<double>(master->lineChanges() - before) * kHalfPeriod;
    const bool readRight = read == image;
    read.clear();
    const double byteRead = seconds([&] { DeviceEngine::readDevice(bytes, observer, sink); });
    chip->fill(0xFF);
    const double byteWrite = seconds([&] { DeviceEngine::writeDevice(bytes, image, observer); });

    // A page write: START, control byte, word address and the page's bytes with their
    // acknowledges (27 line changes each), STOP.
    const double pages = static_cast<double>(type.size / type.pageSize);
    const double pageFloor = (4 + 27.0 * (1 + type.addressBytes + type.pageSize) + 4) * kHalfPeriod;
    const double writeFloor = pages * (std::chrono::duration<double>(type.writeCycle).count() + pageFloor);

    std::printf("24C16 on the simulated adapter: fast read %.3f s, byte read %.3f s, fast write %.3f s, "
                "byte write %.3f s\n", fastRead, byteRead, fastWrite, byteWrite);
    bool met = report("fast read / its bus floor", fastRead / fastReadFloor, 1.05, true);
    met = report("byte read / fast read", byteRead / fastRead, 4.0, false) && met;
    met = report("fast write / (pages x write cycle + bus floor)", fastWrite / writeFloor, 1.10, true) && met;
    met = report("byte write / fast write", byteWrite / fastWrite, 10.0, false) && met;
    if (!writtenRight || !readRight) {
        std::printf("the image did not come back\n");
        return 1;
    }
    return met ? 0 : 2;
}
