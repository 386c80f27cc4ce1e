#include "SpiBlockProtection.h"

#include "SpiError.h"
#include "SpiMaster.h"

#include <bitset>
#include <cstdio>

namespace {

constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04;
constexpr uint8_t kReadBpr = 0x72, kWriteBpr = 0x42, kUnlockBpr = 0x98;
// The read locks of the 8 KB blocks, in each of the two most significant bytes.
constexpr uint8_t kReadLocks = 0xAA;

unsigned ones(uint8_t byte)
{
    return static_cast<unsigned>(std::bitset<8>(byte).count());
}

std::string hexText(const std::vector<uint8_t> &bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text + "h";
}

} // namespace

SpiBlockProtection::SpiBlockProtection(SpiMaster &master, uint32_t bytes) : master_(master), bytes_(bytes)
{
}

std::vector<uint8_t> SpiBlockProtection::read()
{
    std::vector<uint8_t> bpr = master_.run({SpiCommand{{kReadBpr}, bytes_}}).at(0);
    if (bpr.size() != bytes_)
        throw SpiError("the SPI adapter returned " + std::to_string(bpr.size()) + " bytes for the "
                       + std::to_string(bytes_) + " of the Block Protection Register");
    return bpr;
}

std::string SpiBlockProtection::protection(const std::vector<uint8_t> &bpr) const
{
    unsigned writeLocks = 0, readLocks = 0;
    for (std::size_t i = 0; i < bpr.size(); ++i) {
        const bool parameterBlocks = i < 2;
        writeLocks += ones(parameterBlocks ? static_cast<uint8_t>(bpr[i] & ~kReadLocks) : bpr[i]);
        readLocks += parameterBlocks ? ones(static_cast<uint8_t>(bpr[i] & kReadLocks)) : 0;
    }
    if (writeLocks + readLocks == 0)
        return {};
    const unsigned blocks = 8 * bytes_ - 8;
    std::string text = "its Block Protection Register (" + hexText(bpr) + ") locks " + std::to_string(writeLocks)
                       + " of its " + std::to_string(blocks) + " blocks against changes";
    if (readLocks > 0)
        text += " and " + std::to_string(readLocks) + " of its 8 KB blocks against reads, so what they read is "
                "not what they hold";
    return text + " (the chip locks every block at power-up)";
}

void SpiBlockProtection::unlockAll()
{
    master_.run({SpiCommand{{kWriteEnable}}, SpiCommand{{kUnlockBpr}}});
    expect(std::vector<uint8_t>(bytes_, 0x00), "clear");
}

void SpiBlockProtection::write(const std::vector<uint8_t> &bpr)
{
    SpiCommand command{{kWriteBpr}};
    command.out.insert(command.out.end(), bpr.begin(), bpr.end());
    master_.run({SpiCommand{{kWriteEnable}}, command});
    expect(bpr, "put back");
}

void SpiBlockProtection::expect(const std::vector<uint8_t> &wanted, const std::string &what)
{
    const std::vector<uint8_t> kept = read();
    if (kept == wanted)
        return;
    try {
        master_.run({SpiCommand{{kWriteDisable}}});
    } catch (const SpiError &) {
        // The failure being reported says more than this one would.
    }
    throw SpiError("the chip kept its Block Protection Register at " + hexText(kept) + " instead of " + hexText(wanted)
                   + " when it was to be " + what + ": it may be locked down (LBPR) until power-off, or WPEN set "
                   "with the /WP pin low");
}
