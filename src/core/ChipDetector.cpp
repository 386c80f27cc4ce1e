#include "ChipDetector.h"

#include "I2cError.h"
#include "I2cMaster.h"

#include <algorithm>
#include <set>

namespace {

// The width test reads this much from the start: no more than the smallest chip holds, so no
// read of it wraps.
constexpr std::size_t kWidthSpan = 128;
// The bytes compared with the start of the memory where a type would end.
constexpr std::size_t kWindow = 32;
// How much of the start is searched for the window most worth recognising.
constexpr std::size_t kStartSpan = 256;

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

std::size_t distinctValues(const uint8_t *bytes, std::size_t count)
{
    return std::set<uint8_t>(bytes, bytes + count).size();
}

// Where in the start, from first on, the window holds the most distinct values: the least
// likely to match other bytes by chance.
std::size_t liveliestWindow(const std::vector<uint8_t> &start, std::size_t first, std::size_t span)
{
    std::size_t best = first;
    for (std::size_t at = first + 1; at + kWindow <= span; ++at) {
        if (distinctValues(&start[at], kWindow) > distinctValues(&start[best], kWindow))
            best = at;
    }
    return best;
}

} // namespace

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

ChipDetection ChipDetector::detect()
{
    ChipDetection detection;
    for (uint8_t address = kFirstAddress; address <= kLastAddress; ++address) {
        if (answers(address))
            detection.answering.push_back(address);
    }
    if (detection.empty())
        return detection;
    detection.fitting = typesAt(detection.answering);
    measureWidth(detection);
    measureSize(detection);
    return detection;
}

// A read of one byte from wherever the chip's pointer is: it changes nothing, where a write of
// nothing (the usual probe) could start a write cycle on some chips.
bool ChipDetector::answers(uint8_t address)
{
    uint8_t value = 0;
    I2cMessage message{address, true, &value, 1};
    try {
        master_.transfer(&message, 1);
        return true;
    } catch (const NoAcknowledge &) {
        return false;
    }
}

// The word address goes out as a write followed by a repeated START, never a STOP: these chips
// commit written data only at a STOP, so a second word-address byte that a one-byte chip takes
// as data is dropped with the repeated START, and nothing reaches the memory.
std::vector<uint8_t> ChipDetector::readAt(uint8_t address, uint32_t word, unsigned wordBytes, std::size_t count)
{
    uint8_t wordAddress[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    std::vector<uint8_t> bytes(count);
    I2cMessage messages[] = {{address, false, wordBytes == 2 ? wordAddress : wordAddress + 1, wordBytes},
                             {address, true, bytes.data(), count}};
    master_.transfer(messages, 2);
    return bytes;
}

// With the right number of word-address bytes, a read from inside the start gives what a read
// from the start gave there. With too many, the last one is taken as data: the read starts
// where the one from the start did (or a byte on), not inside. With too few, the chip still
// waits for the rest of its address and reads on from wherever its pointer was. The window read
// is the liveliest of the start, and not at its first byte, so neither of those can match it
// unless the bytes repeat. A chip that refuses a byte of either read has said no as well.
bool ChipDetector::landsWhereSent(uint8_t address, unsigned wordBytes)
{
    try {
        const std::vector<uint8_t> start = readAt(address, 0, wordBytes, kWidthSpan);
        const std::size_t at = liveliestWindow(start, 1, kWidthSpan);
        const std::vector<uint8_t> window = readAt(address, static_cast<uint32_t>(at), wordBytes, kWindow);
        return std::equal(window.begin(), window.end(), start.begin() + static_cast<std::ptrdiff_t>(at));
    } catch (const NoAcknowledge &) {
        return false;
    }
}

void ChipDetector::measureWidth(ChipDetection &detection)
{
    const uint8_t address = detection.answering.front();
    // Two first: on a two-byte chip its reads leave the pointer inside the start, where the
    // one-byte reads that follow then read on from.
    const bool two = landsWhereSent(address, 2);
    const bool one = landsWhereSent(address, 1);
    if (one != two) {
        detection.width = ChipDetection::Width::Measured;
        detection.addressBytes = one ? 1 : 2;
        detection.fitting.erase(std::remove_if(detection.fitting.begin(), detection.fitting.end(),
                                               [&](const EepromType *type) {
                                                   return type->addressBytes != *detection.addressBytes;
                                               }),
                                detection.fitting.end());
    } else {
        detection.width = one ? ChipDetection::Width::Undecided : ChipDetection::Width::Inconsistent;
    }
}

// Chips roll a sequential read over from their last byte to their first: read across where each
// fitting type would end and compare what follows with the start. The window of the start that
// is compared is the one with the most distinct values, inside the smallest fitting type.
void ChipDetector::measureSize(ChipDetection &detection)
{
    if (!detection.addressBytes) {
        detection.sizeFinding = ChipDetection::Size::NoWidth;
        return;
    }
    if (detection.fitting.empty()) {
        detection.sizeFinding = ChipDetection::Size::NoType;
        return;
    }
    const unsigned wordBytes = *detection.addressBytes;
    const std::vector<uint8_t> start = readAt(detection.answering.front(), 0, wordBytes, kStartSpan);
    const std::size_t span = std::min<std::size_t>(kStartSpan, detection.fitting.front()->size);
    const std::size_t window = liveliestWindow(start, 0, span);
    if (distinctValues(&start[window], kWindow) < 2) {
        detection.sizeFinding = ChipDetection::Size::UniformStart;
        return;
    }
    detection.sizeFinding = ChipDetection::Size::NoWrap;
    for (const EepromType *type : detection.fitting) {
        const uint32_t last = type->size - 1;
        const std::vector<uint8_t> across =
            readAt(type->busAddress(last), type->wordAddress(last), wordBytes, 1 + window + kWindow);
        if (std::equal(across.begin() + 1 + static_cast<std::ptrdiff_t>(window), across.end(),
                       start.begin() + static_cast<std::ptrdiff_t>(window))) {
            detection.size = type->size;
            detection.sizeFinding = ChipDetection::Size::Measured;
            break;
        }
    }
    const auto wrongSize = [&](const EepromType *type) { return !detection.size || type->size != *detection.size; };
    detection.fitting.erase(std::remove_if(detection.fitting.begin(), detection.fitting.end(), wrongSize),
                            detection.fitting.end());
}
