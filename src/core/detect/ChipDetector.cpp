#include "ChipDetector.h"

#include "HexDigits.h"
#include "I2cError.h"
#include "I2cMaster.h"

#include <algorithm>
#include <set>

namespace {

using Devices = ChipDetection::Devices;
using Bytes = std::vector<uint8_t>;

// The bytes compared at a time: enough that a match by chance is out of the question once
// they hold a few different values.
constexpr std::size_t kWindow = 16;
// What a one-byte chip shows of each block, and what a two-byte chip's reads start with.
constexpr std::size_t kBlock = 256;
constexpr uint32_t kTwoByteBlock = 0x10000;

std::vector<const EepromType *> typesAt(const std::vector<uint8_t> &answering)
{
    std::vector<const EepromType *> types;
    for (const EepromType &type : EepromTypes::all()) {
        if (ChipDetector::addressesOf(type) == answering)
            types.push_back(&type);
    }
    std::stable_sort(types.begin(), types.end(),
                     [](const EepromType *a, const EepromType *b) { return a->size < b->size; });
    return types;
}

void keepOnly(std::vector<const EepromType *> &types, unsigned addressBytes, std::optional<uint32_t> size)
{
    types.erase(std::remove_if(types.begin(), types.end(),
                               [&](const EepromType *type) {
                                   return type->addressBytes != addressBytes || (size && type->size != *size);
                               }),
                types.end());
}

std::size_t distinctValues(const Bytes &bytes, std::size_t at, std::size_t count)
{
    return std::set<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + count)).size();
}

// Where in bytes, between first and last, the count bytes from there hold the most distinct
// values: the least likely to match other bytes by chance.
std::size_t liveliest(const Bytes &bytes, std::size_t first, std::size_t last, std::size_t count)
{
    std::size_t best = first;
    for (std::size_t at = first + 1; at <= last; ++at) {
        if (distinctValues(bytes, at, count) > distinctValues(bytes, best, count))
            best = at;
    }
    return best;
}

Bytes slice(const Bytes &bytes, std::size_t at, std::size_t count = kWindow)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

std::string addressList(const std::vector<uint8_t> &addresses)
{
    std::string text;
    for (const uint8_t address : addresses)
        text += (text.empty() ? "0x" : ", 0x") + hexDigits(address, 2);
    return text;
}

} // namespace

// Two types that fit are written differently (a 24C02 and an SDA3526 by their family), however
// alike they read.
bool ChipDetection::sure() const
{
    return addressBytes && size && devices == Devices::One && fitting.size() == 1 && lookalikes.empty()
           && repeatingLarger.empty();
}

ChipDetector::ChipDetector(I2cMaster &master) : master_(master)
{
}

std::vector<uint8_t> ChipDetector::addressesOf(const EepromType &type)
{
    std::vector<uint8_t> addresses;
    for (uint32_t block = 0; block < type.blocks(); ++block)
        addresses.push_back(type.busAddress(block * type.blockSize()));
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Four times the longest write cycle of any type, as the writes themselves allow.
std::chrono::microseconds ChipDetector::writeCycleDeadline()
{
    std::chrono::microseconds longest{0};
    for (const EepromType &type : EepromTypes::all())
        longest = std::max(longest, type.writeCycle);
    return std::max(longest * 4, std::chrono::microseconds(20000));
}

ChipDetection ChipDetector::detect()
{
    ChipDetection detection;
    detection.answering = answeringAddresses();
    if (detection.empty()) {
        // A chip still writing what the run before sent it acknowledges nothing for a while.
        detection.waitedForWriteCycle = true;
        const std::chrono::microseconds deadline = master_.elapsed() + writeCycleDeadline();
        while (detection.empty() && master_.elapsed() < deadline) {
            master_.pause(std::chrono::microseconds(500));
            detection.answering = answeringAddresses();
        }
        if (detection.empty())
            return detection;
        // The cycle ended part way through that round: the addresses before it were still silent.
        detection.answering = answeringAddresses();
    }
    detection.fitting = typesAt(detection.answering);
    detection.devices = detection.answering.size() == 1 ? Devices::One : Devices::Unknown;
    measureWidth(detection);
    if (detection.width == ChipDetection::Width::One) {
        measureOneByteChip(detection);
    } else if (detection.width == ChipDetection::Width::NotOne) {
        measureTwoByteChip(detection);
    } else {
        detection.sizeFinding = ChipDetection::Size::NoWidth;
        findLookalikes(detection, {});
    }
    return detection;
}

std::vector<uint8_t> ChipDetector::answeringAddresses()
{
    std::vector<uint8_t> answering;
    for (uint8_t address = kFirstAddress; address <= kLastAddress; ++address) {
        if (answers(address))
            answering.push_back(address);
    }
    return answering;
}

// A read of one byte from wherever the chip's pointer is: it changes nothing, where a write of
// nothing (the usual probe) could start a write cycle on some chips.
bool ChipDetector::answers(uint8_t address)
{
    try {
        readOn(address, 1);
        return true;
    } catch (const NoAcknowledge &) {
        return false;
    }
}

// One word-address byte, then the read. A chip with one address byte takes it as its pointer;
// a chip with two takes it as the high half and drops it at the START (or STOP, on adapters
// without a repeated START) that follows, as nothing was written after a whole address.
std::vector<uint8_t> ChipDetector::readFrom(uint8_t address, uint8_t word, std::size_t count)
{
    Bytes bytes(count);
    I2cMessage messages[] = {{address, false, &word, 1}, {address, true, bytes.data(), count}};
    master_.transfer(messages, 2);
    return bytes;
}

// Reads on from the chip's own pointer, in pieces the adapter carries.
std::vector<uint8_t> ChipDetector::readOn(uint8_t address, std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(count - done, master_.maxReadLength());
        I2cMessage message{address, true, bytes.data() + done, piece};
        master_.transfer(&message, 1);
        done += piece;
    }
    return bytes;
}

// With one word-address byte, a read from inside the start gives what a read from the start
// gave there; a chip that wants two reads on from wherever its pointer was. The window is the
// liveliest of the start and not at its first byte, so the second cannot match it by chance.
void ChipDetector::measureWidth(ChipDetection &detection)
{
    const uint8_t address = detection.answering.front();
    const Bytes start = readFrom(address, 0, 128);
    const std::size_t at = liveliest(start, 1, start.size() - kWindow, kWindow);
    if (distinctValues(start, at, kWindow) < 2) {
        detection.width = ChipDetection::Width::Undecided;
        return;
    }
    const Bytes window = readFrom(address, static_cast<uint8_t>(at), kWindow);
    // A chip that wants two bytes read both from where its pointer stood: one run of its memory.
    widthReads_ = start;
    widthReads_.insert(widthReads_.end(), window.begin(), window.end());
    const bool lands = window == slice(start, at);
    detection.width = lands ? ChipDetection::Width::One : ChipDetection::Width::NotOne;
    detection.addressBytes = lands ? 1 : 2;
}

// One address pointer serves every block of a chip. With the first address's pointer where the
// known bytes from at on follow, read at the other address, then read on at the first: if the
// other read moved the pointer, it is the same device (another block of it, or the same block
// answering there too).
Devices ChipDetector::sharesPointer(uint8_t first, const Bytes &known, std::size_t at, uint8_t other)
{
    const Bytes unmoved = slice(known, at);
    const Bytes moved = slice(known, at + kWindow);
    readOn(other, kWindow);
    const Bytes read = readOn(first, kWindow);
    if (unmoved == moved || distinctValues(known, at, 2 * kWindow) < 2)
        return Devices::Unknown;
    return read == unmoved ? Devices::Several : Devices::One;
}

void ChipDetector::measureOneByteChip(ChipDetection &detection)
{
    const std::vector<uint8_t> &answering = detection.answering;
    std::vector<Bytes> blocks;
    for (const uint8_t address : answering)
        blocks.push_back(readFrom(address, 0, kBlock));
    const Bytes &first = blocks.front();

    // The first address's pointer is set to where the next two windows differ most.
    const std::size_t at = liveliest(first, 0, kBlock - 3 * kWindow, 3 * kWindow);
    detection.devices = Devices::One;
    for (std::size_t i = 1; i < answering.size() && detection.devices != Devices::Several; ++i) {
        readFrom(answering.front(), static_cast<uint8_t>(at), kWindow);
        const Devices shared = sharesPointer(answering.front(), first, at + kWindow, answering[i]);
        if (shared != Devices::One)
            detection.devices = shared;
    }

    // A 128-byte block repeats in a read of 256.
    const bool halvesAlike = slice(first, 0, 128) == slice(first, 128, 128);
    const bool uniform = distinctValues(first, 0, kBlock) < 2;
    const std::optional<uint32_t> blockBytes = uniform ? std::nullopt : std::optional<uint32_t>(halvesAlike ? 128 : 256);

    if (detection.devices == Devices::Several) {
        detection.fitting = typesAt({answering.front()});
        detection.size = blockBytes;
    } else if (answering.size() == 1) {
        detection.size = blockBytes;
    } else if (detection.devices == Devices::One) {
        detection.size = static_cast<uint32_t>(answering.size() * kBlock);
    }
    findLookalikes(detection, blocks);
    const bool repeating = detection.devices == Devices::One && !detection.lookalikes.empty();
    if (repeating)
        detection.size.reset();
    keepOnly(detection.fitting, 1, detection.size);
    if (!repeating)
        findRepeatingLarger(detection);
    if (repeating)
        detection.sizeFinding = ChipDetection::Size::Repeating;
    else if (uniform)
        detection.sizeFinding = ChipDetection::Size::UniformStart;
    else if (!detection.size)
        detection.sizeFinding = ChipDetection::Size::NoWrap;
    else
        detection.sizeFinding = detection.fitting.empty() ? ChipDetection::Size::NoType : ChipDetection::Size::Measured;
}

// The reads of a two-byte chip cannot be aimed without sending two address bytes, so they run
// on from where the pointer stands until they come round to what they started with: that is
// the size of the memory behind the address.
void ChipDetector::measureTwoByteChip(ChipDetection &detection)
{
    const std::vector<uint8_t> &answering = detection.answering;
    const uint8_t address = answering.front();
    // The width test's reads went on from the pointer; this goes on from where they ended. Had
    // the chip moved its pointer for the half address, nothing below would match: not measured.
    Bytes start = widthReads_;
    const Bytes more = readOn(address, kBlock - start.size());
    start.insert(start.end(), more.begin(), more.end());
    const std::size_t at = liveliest(start, 0, kBlock - 8 * kWindow, 4 * kWindow);
    if (distinctValues(start, at, kWindow) < 2) {
        detection.sizeFinding = ChipDetection::Size::UniformStart;
        keepOnly(detection.fitting, 2, std::nullopt);
        return;
    }
    // What one address of a two-byte chip holds; a chip of several blocks may read on through
    // them all before it comes round.
    std::set<uint32_t> periods;
    for (const EepromType &type : EepromTypes::all()) {
        if (type.addressBytes == 2)
            periods.insert(std::min(type.size, kTwoByteBlock));
    }
    for (const EepromType *type : detection.fitting) {
        if (type->addressBytes == 2)
            periods.insert(type->size);
    }
    std::optional<uint32_t> period;
    std::size_t position = kBlock;
    for (const uint32_t candidate : periods) {
        readOn(address, at + candidate - position);
        position = at + candidate + kWindow;
        if (readOn(address, kWindow) == slice(start, at)) {
            period = candidate;
            break;
        }
    }
    if (!period) {
        detection.sizeFinding = ChipDetection::Size::NoWrap;
        keepOnly(detection.fitting, 2, std::nullopt);
        return;
    }

    // The pointer stands inside the start again, where the bytes are known.
    std::size_t known = at + kWindow;
    detection.devices = Devices::One;
    for (std::size_t i = 1; i < answering.size() && detection.devices != Devices::Unknown; ++i) {
        const Devices shared = sharesPointer(address, start, known, answering[i]);
        known += shared == Devices::One ? 2 * kWindow : kWindow;
        if (shared != Devices::One)
            detection.devices = shared;
        if (shared == Devices::Several)
            break;
    }
    if (detection.devices == Devices::Several) {
        detection.fitting = typesAt({address});
        detection.size = period;
    } else if (detection.devices == Devices::One) {
        const auto blocks = static_cast<uint32_t>(answering.size());
        detection.size = *period >= kTwoByteBlock * blocks ? *period : *period * blocks;
    }
    keepOnly(detection.fitting, 2, detection.size);
    findLookalikes(detection, {});
    findRepeatingLarger(detection);
    detection.sizeFinding = !detection.size          ? ChipDetection::Size::NoWrap
                            : detection.fitting.empty() ? ChipDetection::Size::NoType
                                                        : ChipDetection::Size::Measured;
}

// Microchip's B parts of 24xx01-16 have no address pins: a chip of one, two or four blocks
// answers at all eight addresses, its blocks repeating. Separate chips each hold their own
// pointer, so where that could not be followed, they remain a possibility.
void ChipDetector::findLookalikes(ChipDetection &detection, const std::vector<Bytes> &blocks) const
{
    const std::vector<uint8_t> &answering = detection.answering;
    if (detection.devices == Devices::Unknown && answering.size() > 1) {
        detection.lookalikes.push_back(std::to_string(answering.size()) + " separate chips, at "
                                       + addressList(answering));
    }
    if (blocks.size() != 8 || detection.devices == Devices::Several)
        return;
    const struct {
        std::size_t blocks;
        const char *names;
    } bParts[] = {{1, "24LC01B or 24LC02B"}, {2, "24LC04B"}, {4, "24LC08B"}};
    for (const auto &part : bParts) {
        bool repeats = true;
        for (std::size_t i = part.blocks; i < blocks.size(); ++i)
            repeats = repeats && blocks[i] == blocks[i - part.blocks];
        if (repeats) {
            detection.lookalikes.push_back(std::string("one ") + part.names
                                           + " (no address pins: answers at all eight addresses)");
            return;
        }
    }
}

// A size is measured where the bytes come round to the start; a larger chip whose bytes repeat
// there comes round at the same place. Reads cannot tell them apart, only the chip's name can.
void ChipDetector::findRepeatingLarger(ChipDetection &detection)
{
    if (!detection.size || !detection.addressBytes || detection.devices != Devices::One)
        return;
    for (const EepromType *type : typesAt(detection.answering)) {
        if (type->addressBytes == *detection.addressBytes && type->size > *detection.size)
            detection.repeatingLarger.push_back(type);
    }
}
