#include "FtdiI2cMaster.h"

#include "FtdiLink.h"
#include "FtdiMpsse.h"
#include "I2cError.h"
#include "UsbError.h"

#include <algorithm>

namespace {

constexpr uint8_t kScl = 0x01, kSdaOut = 0x02, kSdaIn = 0x04;
// SDA in is always an input; SDA out is one too while the target drives the line.
constexpr uint8_t kDriving = kScl | kSdaOut, kListening = kScl;
// AN_255 sets a pin four times to hold START and STOP for fast mode's 600 ns: a setting takes
// at least 150 ns. Standard mode (100 kHz or less) asks 4 us of both (tHD;STA, tSU;STO), which
// a part rated for it alone needs; fast mode plus 260 ns.
constexpr uint32_t kPinSettingNs = 150;

int holdSettings(uint32_t clockHz)
{
    const uint32_t holdNs = clockHz <= 100'000 ? 4000 : clockHz <= 400'000 ? 600 : 260;
    return static_cast<int>((holdNs + kPinSettingNs - 1) / kPinSettingNs);
}

} // namespace

FtdiI2cMaster::FtdiI2cMaster(std::shared_ptr<FtdiLink> link, uint32_t clockHz) : link_(std::move(link))
{
    if (!link_->chip().driveZero)
        throw I2cError("the " + link_->chip().name + " has no open-drain outputs, which I2C needs: use an FT232H "
                       "wired with ADBUS0 as SCL, ADBUS1 and ADBUS2 tied together as SDA, and pull-ups to the "
                       "chip's supply on both lines");
    const uint16_t divisor = FtdiMpsse::threePhaseDivisorFor(std::min(clockHz, kMaxClockHz));
    clockHz_ = FtdiMpsse::threePhaseClockHz(divisor);
    hold_ = holdSettings(clockHz_);
    FtdiMpsse setup;
    setup.divideBy5(false).adaptiveOff().threePhase(true).driveZeroOnly(kScl | kSdaOut | kSdaIn, 0);
    setup.loopbackOff().divisor(divisor).lowBits(kScl | kSdaOut, kDriving);
    setting_ = setup.bytes();
}

FtdiI2cMaster::~FtdiI2cMaster() = default;

std::string FtdiI2cMaster::name() const
{
    return link_->name();
}

void FtdiI2cMaster::pause(std::chrono::microseconds time)
{
    link_->pause(time);
}

void FtdiI2cMaster::start(FtdiMpsse &mpsse, bool repeated) const
{
    if (repeated) {
        mpsse.lowBits(kSdaOut, kDriving);
        mpsse.lowBits(kScl | kSdaOut, kDriving);
    }
    for (int i = 0; i < hold_; ++i)
        mpsse.lowBits(kScl, kDriving);
    mpsse.lowBits(0, kDriving);
}

void FtdiI2cMaster::stop(FtdiMpsse &mpsse) const
{
    mpsse.lowBits(0, kDriving);
    for (int i = 0; i < hold_; ++i)
        mpsse.lowBits(kScl, kDriving);
    mpsse.lowBits(kScl | kSdaOut, kDriving);
}

void FtdiI2cMaster::writeByte(FtdiMpsse &mpsse, uint8_t byte) const
{
    mpsse.bytesOut(&byte, 1);
    mpsse.lowBits(kSdaOut, kListening);
    mpsse.bitsIn(1);
    mpsse.lowBits(kSdaOut, kDriving);
}

void FtdiI2cMaster::readByte(FtdiMpsse &mpsse, bool last) const
{
    mpsse.lowBits(kSdaOut, kListening);
    mpsse.bytesIn(1);
    mpsse.lowBits(kSdaOut, kDriving);
    // Acknowledge (SDA low) all but the last byte.
    mpsse.bitsOut(last ? 0x80 : 0x00, 1);
    mpsse.lowBits(kSdaOut, kDriving);
}

void FtdiI2cMaster::transfer(I2cMessage *messages, std::size_t count)
{
    FtdiMpsse mpsse;
    for (std::size_t m = 0; m < count; ++m) {
        const I2cMessage &message = messages[m];
        start(mpsse, m > 0);
        writeByte(mpsse, static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0)));
        for (std::size_t i = 0; i < message.length; ++i)
            message.read ? readByte(mpsse, i + 1 == message.length) : writeByte(mpsse, message.data[i]);
    }
    stop(mpsse);
    mpsse.sendImmediate();
    ++roundTrips_;
    std::vector<uint8_t> answers;
    try {
        link_->setUp(setting_);
        link_->write(mpsse.bytes());
        answers = link_->read(mpsse.answers(), std::chrono::milliseconds(mpsse.clocks() * 1000 / clockHz_)
                                                   + FtdiLink::kSlack);
    } catch (const UsbError &error) {
        throw I2cError(error.what());
    }
    // The acknowledge bit lands in bit 0; low is acknowledged.
    std::size_t at = 0;
    for (std::size_t m = 0; m < count; ++m) {
        I2cMessage &message = messages[m];
        if (answers[at++] & 1)
            throw NoAcknowledge::refused(message.address, name(), "address");
        for (std::size_t i = 0; i < message.length; ++i) {
            const uint8_t answer = answers[at++];
            if (message.read)
                message.data[i] = answer;
            else if (answer & 1)
                throw NoAcknowledge::refused(message.address, name(), "data byte " + std::to_string(i));
        }
    }
}
