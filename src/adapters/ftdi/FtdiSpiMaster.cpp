#include "FtdiSpiMaster.h"

#include "FtdiLink.h"
#include "FtdiMpsse.h"
#include "SpiError.h"
#include "UsbError.h"

#include <algorithm>

namespace {

constexpr uint8_t kSck = 0x01, kMosi = 0x02;
// Room for a command's framing: chip select twice, MOSI high for its read, the read command,
// its wait and the send-immediate.
constexpr std::size_t kFraming = 32;

} // namespace

FtdiSpiMaster::FtdiSpiMaster(std::shared_ptr<FtdiLink> link, uint32_t clockHz, unsigned chipSelectPin)
    : link_(std::move(link)), clockHz_(0), chipSelect_(static_cast<uint8_t>(1u << (chipSelectPin & 7)))
{
    if (chipSelectPin < 3 || chipSelectPin > 7)
        throw SpiError("chip select can be on ADBUS3 to ADBUS7, not ADBUS" + std::to_string(chipSelectPin)
                       + ": ADBUS0 to 2 carry SCK, MOSI and MISO");
    setClock(clockHz);
}

void FtdiSpiMaster::setClock(uint32_t hz)
{
    const uint16_t divisor = FtdiMpsse::divisorFor(std::min(hz, kMaxClockHz));
    clockHz_ = FtdiMpsse::clockHz(divisor);
    FtdiMpsse setting;
    setting.divideBy5(false).adaptiveOff().threePhase(false).loopbackOff().divisor(divisor);
    // Push-pull again after the I2C side's open drain.
    if (link_->chip().driveZero)
        setting.driveZeroOnly(0, 0);
    // SCK low and chip select high before the pins become outputs, so the chip sees no edge.
    setting.lowBits(chipSelect_, kSck | kMosi | chipSelect_);
    setting_ = setting.bytes();
}

void FtdiSpiMaster::takeChannel()
{
    try {
        link_->setUp(setting_);
    } catch (const UsbError &error) {
        fail(error);
    }
}

FtdiSpiMaster::~FtdiSpiMaster() = default;

uint32_t FtdiSpiMaster::maxWriteCount() const
{
    return static_cast<uint32_t>(link_->chip().txBuffer - kFraming);
}

std::string FtdiSpiMaster::name() const
{
    return link_->name();
}

std::size_t FtdiSpiMaster::idleBytesFor(std::chrono::microseconds wait) const
{
    const uint64_t clocks = (uint64_t(wait.count()) * clockHz_ + 999'999) / 1'000'000;
    return static_cast<std::size_t>((clocks + 7) / 8);
}

void FtdiSpiMaster::encode(FtdiMpsse &mpsse, const SpiCommand &command, bool waitOnMpsse) const
{
    mpsse.lowBits(0, kSck | kMosi | chipSelect_);
    mpsse.bytesOut(command.out.data(), command.out.size());
    if (command.readCount) {
        // The chip reads FF from MOSI while it answers.
        mpsse.lowBits(kMosi, kSck | kMosi | chipSelect_);
        mpsse.bytesIn(command.readCount);
    }
    mpsse.lowBits(chipSelect_, kSck | kMosi | chipSelect_);
    if (waitOnMpsse && command.waitAfter.count() > 0)
        mpsse.idleBytes(idleBytesFor(command.waitAfter));
}

std::vector<std::vector<uint8_t>> FtdiSpiMaster::run(const std::vector<SpiCommand> &commands)
{
    takeChannel();
    std::vector<std::vector<uint8_t>> answers;
    answers.reserve(commands.size());
    const FtdiChip &chip = link_->chip();
    std::size_t next = 0;
    while (next < commands.size()) {
        FtdiMpsse mpsse;
        std::vector<std::size_t> counts;
        std::chrono::microseconds hostWait{0};
        for (; next < commands.size() && hostWait.count() == 0; ++next) {
            const SpiCommand &command = commands[next];
            const std::size_t out = mpsse.bytes().size() + command.out.size() + kFraming;
            const std::size_t in = mpsse.answers() + command.readCount;
            if (!counts.empty() && out > chip.txBuffer && in > chip.rxBuffer)
                break;
            const bool onMpsse = command.waitAfter <= kMaxMpsseWait;
            encode(mpsse, command, onMpsse);
            counts.push_back(command.readCount);
            if (!onMpsse)
                hostWait = command.waitAfter;
        }
        mpsse.sendImmediate();
        const std::vector<uint8_t> read = exchange(mpsse);
        std::size_t at = 0;
        for (std::size_t count : counts) {
            answers.emplace_back(read.begin() + static_cast<std::ptrdiff_t>(at),
                                 read.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        }
        if (hostWait.count() > 0)
            link_->pause(hostWait);
    }
    return answers;
}

std::vector<uint8_t> FtdiSpiMaster::exchange(const FtdiMpsse &mpsse)
{
    ++roundTrips_;
    const auto wire = std::chrono::milliseconds(mpsse.clocks() * 1000 / clockHz_);
    try {
        link_->write(mpsse.bytes());
        if (mpsse.answers() == 0)
            return {};
        return link_->read(mpsse.answers(), wire + FtdiLink::kSlack);
    } catch (const UsbError &error) {
        fail(error);
    }
}

void FtdiSpiMaster::fail(const std::exception &error) const
{
    throw SpiError(error.what());
}
