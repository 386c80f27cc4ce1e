// A whole 24C256 read and written page by page through the CH341A master, on the model of the
// chip holding one unread answer packet with 1 ms per USB transfer, at 100 kHz: how close each
// comes to the time its bits take on the bus, and the USB transfers each costs.
#include "Ch341aI2cMaster.h"
#include "EepromProtocol.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kClockHz = 100e3;
constexpr double kReadLimit = 1.10;
constexpr double kWriteLimit = 1.15;

struct Rig {
    Rig()
        : bus(std::make_shared<SimByteBus>()),
          chip(bus->insertChip(SimChip::create("24C256"))),
          far(std::make_shared<SimCh341a>(bus, SimCh341a::Options{1, std::chrono::milliseconds(1)})),
          master(far, Ch341aI2cMaster::Speed::Khz100)
    {
        // The first transfer drains what an earlier run may have left; not part of either pass.
        I2cMessage poll{0x50, false, nullptr, 0};
        master.transfer(&poll, 1);
    }
    unsigned transfers() const { return far->outTransfers() + far->inTransfers(); }
    double seconds() const { return static_cast<double>(bus->nowUs()) / 1e6; }

    std::shared_ptr<SimByteBus> bus;
    SimChip *chip;
    std::shared_ptr<SimCh341a> far;
    Ch341aI2cMaster master;
};

double wireSeconds(double bytes)
{
    return bytes * 9 / kClockHz;
}

bool report(const char *what, double seconds, double target, double limit, unsigned transfers, unsigned operations)
{
    const double ratio = seconds / target;
    std::printf("%-11s %7.3f s on the model's clock, target %7.3f s: ratio %.3f (limit %.2f) %s; %u USB transfers, "
                "%.2f per operation\n",
                what, seconds, target, ratio, limit, ratio <= limit ? "met" : "MISSED", transfers,
                static_cast<double>(transfers) / operations);
    return ratio <= limit;
}

} // namespace

int run()
{
    const EepromType &type = EepromTypes::byName("24C256");
    std::mt19937 random(256);
    std::vector<uint8_t> image(type.size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(random());

    Rig reading;
    for (uint32_t address = 0; address < type.size; ++address)
        reading.chip->setByte(address, image[address]);
    EepromProtocol readProtocol(reading.master, type);
    std::vector<uint8_t> back(type.size);
    const double readStart = reading.seconds();
    const unsigned readTransfers = reading.transfers();
    readProtocol.read(0, back.data(), back.size());
    // Control byte, two address bytes, control byte again, the data.
    const double readWire = wireSeconds(4.0 + type.size);
    const bool readMet = report("read:", reading.seconds() - readStart, readWire, kReadLimit,
                                reading.transfers() - readTransfers, 1);

    Rig writing;
    EepromProtocol writeProtocol(writing.master, type);
    const unsigned pages = type.size / type.pageSize;
    const double writeStart = writing.seconds();
    const unsigned writeTransfers = writing.transfers();
    for (uint32_t address = 0; address < type.size; address += type.pageSize)
        writeProtocol.write(address, image.data() + address, type.pageSize);
    // The page writes' own bits (control byte, two address bytes, the page); the polls count
    // against the pass.
    const double cycles = pages * std::chrono::duration<double>(type.writeCycle).count();
    const double writeWire = wireSeconds(pages * (3.0 + type.pageSize));
    const bool writeMet = report("write pass:", writing.seconds() - writeStart, cycles + writeWire, kWriteLimit,
                                 writing.transfers() - writeTransfers, pages);

    const bool correct = back == image && writing.chip->memory() == image && reading.far->faults().empty()
                         && writing.far->faults().empty();
    if (!correct)
        std::printf("DATA WRONG\n");
    std::printf("24C256 through the CH341A model holding one answer, 1 ms per USB transfer, 100 kHz: %s\n",
                readMet && writeMet && correct ? "met" : "MISSED");
    return !correct ? 1 : (readMet && writeMet ? 0 : 2);
}

int main()
{
    try {
        return run();
    } catch (const std::exception &error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}
