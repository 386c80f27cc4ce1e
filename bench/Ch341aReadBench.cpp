// Reads a whole 24C16 through the CH341A master and the model of the chip, once a byte at a
// time (word address written, one byte read, per byte) and once a 256-byte block at a time,
// and prints the USB round trips per byte of each. A byte-mode read may cost at most one.
#include "Ch341aI2cMaster.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Run {
    unsigned roundTrips;
    unsigned outPackets;
    unsigned inTransfers;
    double virtualSeconds;
    int mismatches;
};

Run readAll(const std::function<int(Ch341aI2cMaster &, const SimChip &)> &readChip)
{
    auto bus = std::make_shared<SimByteBus>();
    SimChip *chip = bus->insertChip(SimChip::create("24C16"));
    for (std::size_t a = 0; a < chip->size(); ++a)
        chip->setByte(a, static_cast<uint8_t>(a * 7 + 3));
    auto far = std::make_shared<SimCh341a>(bus);
    Ch341aI2cMaster master(far);
    const int mismatches = readChip(master, *chip);
    return {master.roundTrips(), far->outPackets(), far->inTransfers(), static_cast<double>(bus->nowUs()) / 1e6,
            mismatches + static_cast<int>(far->faults().size())};
}

int byteByByte(Ch341aI2cMaster &master, const SimChip &chip)
{
    int mismatches = 0;
    for (uint32_t address = 0; address < chip.size(); ++address) {
        uint8_t word = static_cast<uint8_t>(address);
        uint8_t value = 0;
        const auto bus = static_cast<uint16_t>(0x50 | (address >> 8));
        I2cMessage messages[] = {{bus, false, &word, 1}, {bus, true, &value, 1}};
        master.transfer(messages, 2);
        mismatches += value != chip.byteAt(address);
    }
    return mismatches;
}

int blockByBlock(Ch341aI2cMaster &master, const SimChip &chip)
{
    int mismatches = 0;
    std::vector<uint8_t> block(256);
    for (uint32_t address = 0; address < chip.size(); address += 256) {
        uint8_t word = 0;
        const auto bus = static_cast<uint16_t>(0x50 | (address >> 8));
        I2cMessage messages[] = {{bus, false, &word, 1}, {bus, true, block.data(), block.size()}};
        master.transfer(messages, 2);
        for (uint32_t i = 0; i < 256; ++i)
            mismatches += block[i] != chip.byteAt(address + i);
    }
    return mismatches;
}

void print(const char *mode, const Run &run)
{
    std::printf("%-22s %5u round trips, %.4f per byte (%u OUT packets, %u IN transfers), %.3f s on the model's "
                "clock%s\n",
                mode, run.roundTrips, run.roundTrips / 2048.0, run.outPackets, run.inTransfers, run.virtualSeconds,
                run.mismatches ? ", READ WRONG" : "");
}

} // namespace

int main()
{
    const Run bytes = readAll(byteByByte);
    const Run blocks = readAll(blockByBlock);
    std::printf("24C16 full read through the CH341A master at 100 kHz\n");
    print("byte by byte:", bytes);
    print("256-byte blocks:", blocks);
    const bool met = bytes.roundTrips <= 2048;
    std::printf("byte mode at most one round trip per byte: %s\n", met ? "met" : "MISSED");
    if (bytes.mismatches || blocks.mismatches)
        return 1;
    return met ? 0 : 2;
}
