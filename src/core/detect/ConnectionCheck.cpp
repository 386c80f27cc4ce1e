#include "ConnectionCheck.h"

#include "AdapterChoice.h"
#include "ChipAccess.h"
#include "ChipDetector.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "HexDigits.h"
#include "I2cMaster.h"
#include "I2cMessage.h"
#include "ReadComparison.h"
#include "SpiFlashType.h"
#include "SpiMaster.h"

#include <algorithm>
#include <map>

namespace {

constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kReadStatus = 0x05;
constexpr uint32_t kFirstBytes = 16;
constexpr uint8_t kFirstAddress = 0x50;
// The SFDP header, the first parameter header and the start of the basic table it points to.
constexpr uint32_t kSfdpBytes = 0x40;

std::string bytesText(const std::vector<uint8_t> &bytes)
{
    std::string text;
    for (uint8_t value : bytes)
        text += (text.empty() ? "" : " ") + hexDigits(value, 2);
    return bytes.size() > 8 ? text.substr(0, 23) + " ... (" + std::to_string(bytes.size()) + " bytes)" : text;
}

std::vector<uint8_t> spiRead(SpiMaster &master, std::vector<uint8_t> out, uint32_t count)
{
    return master.run({SpiCommand{std::move(out), count}}).at(0);
}

std::vector<uint8_t> firstBytes(ChipAccess &chip)
{
    std::vector<uint8_t> bytes(std::min(kFirstBytes, chip.size()));
    for (uint32_t address = 0; address < bytes.size();) {
        const uint32_t count = std::min<uint32_t>(chip.readRun(address), static_cast<uint32_t>(bytes.size()) - address);
        chip.read(address, bytes.data() + address, count);
        address += count;
    }
    return bytes;
}

// The bytes as the adapter would see them one bit late or one bit early.
std::vector<uint8_t> shifted(const std::vector<uint8_t> &bytes, bool late)
{
    std::vector<uint8_t> result(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (late)
            result[i] = static_cast<uint8_t>(bytes[i] >> 1 | (i > 0 ? bytes[i - 1] << 7 : 0x80));
        else
            result[i] = static_cast<uint8_t>(bytes[i] << 1 | (i + 1 < bytes.size() ? bytes[i + 1] >> 7 : 1));
    }
    return result;
}

bool startsWith(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Whether the bytes are the expected ones moved by one bit; prefix compared without its last
// byte, which the shift fills from beyond.
bool shiftedFrom(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &expected)
{
    if (expected.size() < 2 || startsWith(bytes, expected) || bytes.size() < expected.size())
        return false;
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(expected.size()));
    const std::vector<uint8_t> want(expected.begin(), expected.end() - 1);
    return startsWith(shifted(head, true), want) || startsWith(shifted(head, false), want);
}

struct Seen {
    bool allFF = true;
    bool all00 = true;
    bool anyByte = false;
    bool failedAll = true;
};

void look(Seen &seen, const std::vector<uint8_t> &bytes)
{
    seen.failedAll = false;
    for (uint8_t value : bytes) {
        seen.anyByte = true;
        seen.allFF &= value == 0xFF;
        seen.all00 &= value == 0x00;
    }
}

// A long value by where it differs from the first: "byte 3 26, byte 9 00"; a short one whole.
std::string changesText(const std::vector<uint8_t> &first, const std::vector<uint8_t> &value)
{
    if (value.size() <= 8 || value.size() != first.size())
        return bytesText(value);
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != first[i])
            text += (text.empty() ? "byte " : ", byte ") + std::to_string(i) + " " + hexDigits(value[i], 2);
    }
    return text;
}

// "EF 40 16 in 5 reads", or each value with how often it came.
std::string identityLine(const std::string &name, const std::vector<std::optional<std::vector<uint8_t>>> &reads,
                         const std::string &failure, bool &changed)
{
    std::map<std::vector<uint8_t>, unsigned> counts;
    unsigned failed = 0;
    std::vector<std::vector<uint8_t>> order;
    for (const auto &read : reads) {
        if (!read) {
            ++failed;
            continue;
        }
        if (counts[*read]++ == 0)
            order.push_back(*read);
    }
    changed = counts.size() + (failed > 0 ? 1 : 0) > 1;
    const std::string total = std::to_string(reads.size());
    if (!changed && failed)
        return name + ": " + failure + " (in " + total + " of " + total + " reads)";
    if (!changed)
        return name + ": " + bytesText(order.front()) + ", the same in " + total + " reads";
    std::string text = name + ": changes between reads:";
    for (const std::vector<uint8_t> &value : order)
        text += " " + (&value == &order.front() ? bytesText(value) : changesText(order.front(), value)) + " ("
                + std::to_string(counts[value]) + " of " + total + ");";
    if (failed)
        text += " " + failure + " (" + std::to_string(failed) + " of " + total + ");";
    text.pop_back();
    return text;
}

} // namespace

std::vector<ConnectionCheck::Identity> ConnectionCheck::spiFlash(SpiMaster &master, const std::vector<uint8_t> &jedecId)
{
    return {
        {"JEDEC ID", [&master] { return spiRead(master, {kReadId}, 3); }, jedecId},
        {"SFDP", [&master] { return spiRead(master, {kReadSfdp, 0, 0, 0, 0}, kSfdpBytes); }, {'S', 'F', 'D', 'P'}},
        {"Status register", [&master] { return spiRead(master, {kReadStatus}, 1); }, {}},
    };
}

std::vector<ConnectionCheck::Identity> ConnectionCheck::spiEeprom(SpiMaster &master, ChipAccess &chip)
{
    return {
        {"Status register", [&master] { return spiRead(master, {kReadStatus}, 1); }, {}},
        {"First bytes", [&chip] { return firstBytes(chip); }, {}},
    };
}

std::vector<std::string> ConnectionCheck::Report::text(const std::string &chipName) const
{
    std::vector<std::string> text = lines;
    if (stable())
        text.push_back("Stable: every read of the " + chipName + " agreed.");
    for (const std::string &finding : findings)
        text.push_back("Unstable: " + finding + ".");
    return text;
}

std::vector<ConnectionCheck::Identity> ConnectionCheck::identitiesFor(const DeviceEntry &device,
                                                                      const AdapterChoice &adapter, ChipAccess *chip)
{
    // A 93Cxx has no ID: its first words, which its access reads only once the part has
    // answered after its address bits.
    if (device.microwire)
        return {{"First words", [chip] { return firstBytes(*chip); }, {}}};
    if (!device.spi)
        return i2cEeprom(adapter.i2cMaster(), ChipDetector::addressesOf(*device.type), *chip);
    SpiMaster &master = adapter.spiSide();
    if (device.spiEeprom)
        return spiEeprom(master, *chip);
    std::vector<uint8_t> id;
    if (device.flash && std::any_of(device.flash->jedecId.begin(), device.flash->jedecId.end(),
                                    [](uint8_t value) { return value != 0; }))
        id.assign(device.flash->jedecId.begin(), device.flash->jedecId.end());
    return spiFlash(master, id);
}

std::vector<ConnectionCheck::Identity> ConnectionCheck::i2cEeprom(std::shared_ptr<I2cMaster> master,
                                                                  const std::vector<uint8_t> &own, ChipAccess &chip)
{
    // One bit an address, 50h in the top bit: 1 where a one-byte read is acknowledged. A line held
    // low acknowledges at every address.
    auto acknowledges = [master] {
        uint8_t answered = 0;
        for (uint8_t address = kFirstAddress; address < kFirstAddress + 8; ++address) {
            uint8_t byte = 0;
            I2cMessage message{address, true, &byte, 1};
            try {
                master->transfer(&message, 1);
                answered |= static_cast<uint8_t>(0x80 >> (address - kFirstAddress));
            } catch (const std::exception &) {
            }
        }
        return std::vector<uint8_t>{answered};
    };
    uint8_t expected = 0;
    for (uint8_t address : own)
        expected |= static_cast<uint8_t>(0x80 >> (address - kFirstAddress));
    return {{"Acknowledges (50h to 57h, one bit each from the top)", acknowledges, {expected}, true},
            {"First bytes", [&chip] { return firstBytes(chip); }, {}}};
}

std::vector<AddressRange> ConnectionCheck::spread(uint32_t size)
{
    if (size <= kSpreadBlocks * kSpreadBlock)
        return {{0, size}};
    std::vector<AddressRange> ranges;
    for (uint32_t i = 0; i < kSpreadBlocks; ++i) {
        // From the first block to the last, evenly between.
        const uint64_t start = uint64_t{size - kSpreadBlock} * i / (kSpreadBlocks - 1);
        ranges.push_back({static_cast<uint32_t>(start - start % kSpreadBlock), kSpreadBlock});
    }
    return ranges;
}

ConnectionCheck::Report ConnectionCheck::run(
    const std::vector<Identity> &identities, ChipAccess *memory, const std::string &unread,
    const std::function<OperationObserver &(const std::string &label, uint32_t total)> &beginPass,
    const std::function<void()> &endPass)
{
    Reads reads;
    reads.failures.resize(identities.size());
    for (size_t i = 0; i < identities.size(); ++i) {
        reads.identity.emplace_back();
        for (unsigned n = 0; n < kIdentityReads; ++n) {
            try {
                reads.identity.back().push_back(identities[i].read());
            } catch (const std::exception &error) {
                reads.identity.back().push_back(std::nullopt);
                reads.failures[i] = error.what();
            }
        }
    }
    if (!memory) {
        reads.memoryFailure = unread;
        return judge(identities, reads);
    }
    reads.chipSize = memory->size();
    reads.ranges = spread(memory->size());
    uint32_t total = 0;
    for (const AddressRange &range : reads.ranges)
        total += range.size;
    std::vector<uint8_t> first;
    const auto pass = [&](const std::string &label, std::vector<uint8_t> &bytes) {
        DeviceEngine::readRanges(*memory, reads.ranges, beginPass(label, total),
                                 [&bytes](uint8_t value) { bytes.push_back(value); });
        endPass();
    };
    try {
        pass("Reading", first);
        pass("Reading again", reads.again);
    } catch (const std::exception &error) {
        endPass();
        reads.memoryFailure = error.what();
        reads.ranges.clear();
        reads.again.clear();
        return judge(identities, reads);
    }
    reads.memory.assign(memory->size(), 0);
    size_t index = 0;
    for (const AddressRange &range : reads.ranges)
        for (uint32_t address = range.address; address < range.end(); ++address)
            reads.memory[address] = first[index++];
    return judge(identities, reads);
}

ConnectionCheck::Report ConnectionCheck::judge(const std::vector<Identity> &identities, const Reads &reads)
{
    Report report;
    Seen seen;
    bool idChanged = false;
    bool shift = false;
    bool unexpected = false;
    bool acknowledged = false;
    bool askedForAcknowledges = false;
    for (size_t i = 0; i < identities.size(); ++i) {
        bool changed = false;
        report.lines.push_back(identityLine(identities[i].name, reads.identity[i], reads.failures[i], changed));
        idChanged |= changed;
        askedForAcknowledges |= identities[i].acknowledges;
        for (const auto &read : reads.identity[i]) {
            if (!read)
                continue;
            const std::vector<uint8_t> &expected = identities[i].expected;
            if (identities[i].acknowledges) {
                acknowledged |= std::any_of(read->begin(), read->end(), [](uint8_t bits) { return bits != 0; });
                unexpected |= *read != expected;
                continue;
            }
            look(seen, *read);
            shift |= shiftedFrom(*read, expected);
            unexpected |= !expected.empty() && !startsWith(*read, expected);
        }
    }
    const ReadComparison memory = ReadComparison::compare(reads.memory, reads.again, reads.ranges);
    if (!reads.memoryFailure.empty())
        report.lines.push_back("Memory: not read (" + reads.memoryFailure + ")");
    else
        report.lines.push_back("Memory: " + std::to_string(reads.again.size()) + " bytes in "
                               + std::to_string(reads.ranges.size()) + (reads.ranges.size() == 1 ? " run" : " runs")
                               + " across the chip, "
                               + (memory.same() ? "the same in 2 reads" : memory.text(reads.chipSize)));

    if (seen.failedAll || (askedForAcknowledges && !acknowledged)) {
        report.findings.push_back("Nothing answers: no power to the chip, a data line not connected or floating "
                                  "(on I2C, SDA without its pull-up), or the clip on another chip or socket");
    } else if (seen.anyByte && seen.allFF && unexpected) {
        report.findings.push_back("Every byte reads FF: no power to the chip, a floating data line (the clip's MISO "
                                  "or SDA pin), or the clip on the wrong socket");
    } else if (seen.anyByte && seen.all00 && (unexpected || identities.empty())) {
        report.findings.push_back("Every byte reads 00: a data line shorted to ground, or the chip held in reset (a "
                                  "board that powers it and holds its lines low)");
    }
    if (shift)
        report.findings.push_back("The bits arrive shifted by one: a wrong clock mode (SPI mode 0 expected) or a "
                                  "clock too fast for the wiring; try a lower --speed");
    if (idChanged)
        report.findings.push_back("What identifies the chip changes between reads: a marginal contact; reseat the "
                                  "clip, seated square on the chip with every pin touching");
    if (!memory.same()) {
        // A bad contact drops or adds single bits; a processor writing the chip changes bytes.
        const bool wholeBytes = memory.bits() >= 2 * memory.bytes();
        report.findings.push_back(
            wholeBytes ? "Data changes while being read, whole bytes at a time: something else drives the bus or "
                         "writes the chip (the board's own processor: hold it in reset or take its power away)"
                       : "Single bits flip between reads: a marginal contact or a weak supply; reseat the clip, "
                         "check the chip's power and that the adapter's voltage is the chip's");
    }
    return report;
}
