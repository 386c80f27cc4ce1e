#include "SimFtdiMpsse.h"

#include "SimBusSlave.h"
#include "SimByteBus.h"
#include "SimSpiTarget.h"

#include <algorithm>
#include <cstdio>

namespace {

// AN_108's definition of a data shifting command, bit by bit.
constexpr uint8_t kWriteFalling = 0x01, kBitMode = 0x02, kReadFalling = 0x04, kLsbFirst = 0x08, kWrite = 0x10,
                  kRead = 0x20, kTms = 0x40;
constexpr uint8_t kSck = 0x01, kDo = 0x02, kDi = 0x04;
constexpr uint8_t kBadCommand = 0xFA;
constexpr uint32_t kBaseHz = 60'000'000, kDividedBaseHz = 12'000'000;
// The least a pin setting (0x80) can take: AN_255 sets a pin four times to hold a START for
// fast mode's 600 ns, so no quicker than this each.
constexpr uint64_t kPinSettingNs = 150;

// The START hold and STOP setup time (tHD;STA, tSU;STO) NXP's I2C-bus manual (UM10204) gives at
// a clock: a part rated for standard mode alone may be on a bus of 100 kHz or less.
uint64_t startStopHoldNs(uint32_t clockHz)
{
    if (clockHz <= 100'000)
        return 4000;
    return clockHz <= 400'000 ? 600 : 260;
}

bool isShift(uint8_t op)
{
    return op < 0x80 && (op & (kWrite | kRead | kTms)) && !(op & 0x80);
}

std::string hex(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

} // namespace

SimFtdiMpsse::SimFtdiMpsse(std::size_t txBuffer, std::size_t rxBuffer, bool hasDriveZero, unsigned chipSelectPin)
    : txBuffer_(txBuffer), rxBuffer_(rxBuffer), hasDriveZero_(hasDriveZero),
      chipSelect_(static_cast<uint8_t>(1u << chipSelectPin))
{
}

SimFtdiMpsse::~SimFtdiMpsse() = default;
SimFtdiMpsse::SimFtdiMpsse(SimFtdiMpsse &&) noexcept = default;

void SimFtdiMpsse::attachI2c(std::shared_ptr<SimByteBus> bus)
{
    i2cBus_ = std::move(bus);
    i2c_ = std::make_unique<SimBusSlave>(*i2cBus_);
}

bool SimFtdiMpsse::i2cWired() const
{
    return i2c_ && !(outputs_ & chipSelect_);
}

bool SimFtdiMpsse::lineLow(uint8_t pin) const
{
    return (outputs_ & pin) && !(levels_ & pin);
}

bool SimFtdiMpsse::sdaLine() const
{
    return !lineLow(kDo) && i2c_->sdaOut();
}

// The lines as the target sees them, and a push-pull high against its low.
void SimFtdiMpsse::updateI2c()
{
    i2cBus_->setNowUs(std::max(i2cBus_->nowUs(), nowNs_ / 1000));
    i2c_->onMaster(!lineLow(kSck), !lineLow(kDo));
    checkStartStop(!lineLow(kSck), sdaLine());
    const bool pushedHigh = (outputs_ & kDo) && (levels_ & kDo) && !(driveZero_ & kDo);
    if (pushedHigh && !i2c_->sdaOut())
        fault("SDA driven high while the target pulls it low: I2C needs drive-zero (open-drain) outputs");
}

// START held and STOP set up for as long as the clock's mode asks, SCL high around both.
void SimFtdiMpsse::checkStartStop(bool scl, bool sda)
{
    // Three-phase clocking makes a bit take three half periods of the divisor's clock.
    const uint32_t sclHz = threePhase_ ? clockHz() * 2 / 3 : clockHz();
    const uint64_t least = startStopHoldNs(sclHz);
    auto check = [&](uint64_t since, const char *what) {
        if (nowNs_ - since < least)
            fault(std::string(what) + " for " + std::to_string(nowNs_ - since) + " ns where " + std::to_string(least)
                  + " ns is the least at " + std::to_string(sclHz / 1000) + " kHz");
    };
    if (sclHigh_ && scl && sdaHigh_ && !sda)
        startAt_ = nowNs_;
    else if (sclHigh_ && !scl && startAt_)
        check(*startAt_, "START held");
    else if (!sclHigh_ && scl && !sda)
        sclRoseAt_ = nowNs_;
    else if (sclHigh_ && scl && !sdaHigh_ && sda)
        check(sclRoseAt_, "STOP set up");
    if (!scl)
        startAt_.reset();
    sclHigh_ = scl;
    sdaHigh_ = sda;
}

void SimFtdiMpsse::insert(std::shared_ptr<SimSpiTarget> chip)
{
    chip_ = std::move(chip);
    selected_ = false;
}

void SimFtdiMpsse::setMode(bool mpsse)
{
    mpsse_ = mpsse;
    purge();
    setLow(0, 0);
    divideBy5_ = true;
    threePhase_ = false;
}

void SimFtdiMpsse::purge()
{
    tx_.clear();
    rx_.clear();
    flush_ = false;
}

bool SimFtdiMpsse::take(const uint8_t *data, std::size_t length)
{
    if (tx_.size() + length > txBuffer_)
        return false;
    if (!mpsse_) {
        fault("bytes sent while not in MPSSE mode");
        return true;
    }
    tx_.insert(tx_.end(), data, data + length);
    process();
    return true;
}

std::vector<uint8_t> SimFtdiMpsse::answers(std::size_t max)
{
    const std::size_t count = std::min(max, rx_.size());
    std::vector<uint8_t> out(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(count));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(count));
    if (rx_.empty())
        flush_ = false;
    process();
    return out;
}

uint32_t SimFtdiMpsse::clockHz() const
{
    return (divideBy5_ ? kDividedBaseHz : kBaseHz) / (2 * (1 + uint32_t(divisor_)));
}

std::size_t SimFtdiMpsse::commandLength() const
{
    const uint8_t op = tx_.front();
    std::size_t length = 1;
    if (isShift(op)) {
        if (op & kBitMode)
            length = (op & (kWrite | kTms)) ? 3 : 2;
        else if (tx_.size() >= 3)
            length = 3 + ((op & kWrite) ? (tx_[1] | tx_[2] << 8) + 1u : 0u);
        else
            return 0;
    } else if (op == 0x80 || op == 0x82 || op == 0x86 || op == 0x8F || op == 0x9C || op == 0x9D
               || (op == 0x9E && hasDriveZero_)) {
        length = 3;
    } else if (op == 0x8E) {
        length = 2;
    }
    return tx_.size() >= length ? length : 0;
}

std::size_t SimFtdiMpsse::answerLength() const
{
    const uint8_t op = tx_.front();
    if (isShift(op) && (op & kRead))
        return (op & kBitMode) ? 1 : (tx_[1] | tx_[2] << 8) + 1u;
    if (op == 0x81 || op == 0x83)
        return 1;
    static const std::vector<uint8_t> known = {0x80, 0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C,
                                               0x8D, 0x8E, 0x8F, 0x94, 0x95, 0x96, 0x97, 0x9C, 0x9D};
    const bool ok = isShift(op) || std::find(known.begin(), known.end(), op) != known.end()
                    || (op == 0x9E && hasDriveZero_);
    return ok ? 0 : 2;
}

void SimFtdiMpsse::process()
{
    while (!tx_.empty()) {
        const std::size_t length = commandLength();
        if (length == 0)
            return;
        if (rx_.size() + answerLength() > rxBuffer_) {
            // A long read streams: the bytes that fit go now, the rest waits for room.
            if (!splitRead())
                return;
            continue;
        }
        const std::vector<uint8_t> command(tx_.begin(), tx_.begin() + static_cast<std::ptrdiff_t>(length));
        if (answerLength() == 2 && !isShift(command[0])) {
            rx_.push_back(kBadCommand);
            rx_.push_back(command[0]);
        } else {
            execute(command);
        }
        tx_.erase(tx_.begin(), tx_.begin() + static_cast<std::ptrdiff_t>(length));
    }
}

bool SimFtdiMpsse::splitRead()
{
    const uint8_t op = tx_.front();
    const std::size_t room = rxBuffer_ - rx_.size();
    if (!isShift(op) || (op & kBitMode) || room == 0)
        return false;
    const std::size_t count = (tx_[1] | tx_[2] << 8) + 1u;
    std::vector<uint8_t> part = {op, static_cast<uint8_t>(room - 1), static_cast<uint8_t>((room - 1) >> 8)};
    const std::size_t rest = count - room;
    tx_[1] = static_cast<uint8_t>(rest - 1);
    tx_[2] = static_cast<uint8_t>((rest - 1) >> 8);
    if (op & kWrite) {
        part.insert(part.end(), tx_.begin() + 3, tx_.begin() + 3 + static_cast<std::ptrdiff_t>(room));
        tx_.erase(tx_.begin() + 3, tx_.begin() + 3 + static_cast<std::ptrdiff_t>(room));
    }
    execute(part);
    return true;
}

void SimFtdiMpsse::execute(const std::vector<uint8_t> &command)
{
    const uint8_t op = command[0];
    if (isShift(op))
        return i2cWired() ? clockI2c(command) : clockBytes(command);
    switch (op) {
    case 0x80:
        nowNs_ += kPinSettingNs;
        return setLow(command[1], command[2]);
    case 0x81:
        rx_.push_back(static_cast<uint8_t>((levels_ & outputs_) | (~outputs_ & 0xFF & ~(kSck | kDo))));
        return;
    case 0x82:
        highLevels_ = command[1];
        return;
    case 0x83:
        rx_.push_back(highLevels_);
        return;
    case 0x86:
        divisor_ = static_cast<uint16_t>(command[1] | command[2] << 8);
        return;
    case 0x87:
        flush_ = !rx_.empty();
        return;
    case 0x8A:
    case 0x8B:
        divideBy5_ = op == 0x8B;
        return;
    case 0x8C:
    case 0x8D:
        threePhase_ = op == 0x8C;
        return;
    case 0x8E:
        return clockIdle(command[1] + 1u);
    case 0x8F:
        return clockIdle(8 * ((command[1] | command[2] << 8) + 1u));
    case 0x9E:
        driveZero_ = command[1];
        return;
    default:
        // Loopback off, adaptive clocking off: nothing the socket sees.
        return;
    }
}

void SimFtdiMpsse::sync()
{
    if (chip_ && nowNs_ > syncedNs_)
        chip_->elapse(std::chrono::nanoseconds(nowNs_ - syncedNs_));
    syncedNs_ = std::max(syncedNs_, nowNs_);
}

void SimFtdiMpsse::setLow(uint8_t levels, uint8_t outputs)
{
    const bool wasI2c = i2cWired();
    levels_ = levels;
    outputs_ = outputs;
    if (i2cWired())
        return updateI2c();
    // The I2C bus, no longer wired to the pins, sees its pull-ups.
    if (wasI2c)
        i2c_->onMaster(true, true);
    const bool select = (outputs_ & chipSelect_) && !(levels_ & chipSelect_);
    if (select == selected_)
        return;
    selected_ = select;
    if (select && (levels_ & kSck))
        fault("chip select fell with SCK high: mode 0 idles it low");
    if (!chip_)
        return;
    sync();
    select ? chip_->select() : chip_->deselect();
}

bool SimFtdiMpsse::readyToClock(const char *what)
{
    if (!(outputs_ & kSck)) {
        fault(std::string(what) + " with SCK not driven");
        return false;
    }
    if (levels_ & kSck)
        fault(std::string(what) + " with SCK idling high: not mode 0");
    return true;
}

void SimFtdiMpsse::clockBytes(const std::vector<uint8_t> &command)
{
    const uint8_t op = command[0];
    const bool bits = op & kBitMode;
    const std::size_t count = bits ? 1 : (command[1] | command[2] << 8) + 1u;
    const uint64_t clocks = bits ? command[1] + 1u : 8 * uint64_t(count);
    if ((op & kWrite) && !(op & kWriteFalling))
        fault("data out on the rising edge (" + hex(op) + "): a mode 0 chip samples it then");
    if ((op & kRead) && (op & kReadFalling))
        fault("data in on the falling edge (" + hex(op) + "): a mode 0 chip changes it then");
    if (op & (kLsbFirst | kTms))
        fault("command " + hex(op) + " shifts least significant bit first or on TMS: the flash expects neither");
    const bool driven = readyToClock("data clocked");
    if (driveZero_ & (kSck | kDo))
        fault("SPI clocked with SCK or DO open drain (drive-zero): nothing pulls them high");
    if (!selected_ && !bits)
        fault("bytes clocked with no chip selected");
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t out = (levels_ & kDo) ? 0xFF : 0x00;
        if (op & kWrite)
            out = command[(bits ? 2 : 3) + i];
        if (!(outputs_ & kDo))
            out = 0xFF;
        uint8_t in = 0xFF;
        if (!bits && selected_ && driven && chip_) {
            sync();
            in = chip_->exchange(out);
        }
        if (op & kRead)
            rx_.push_back(in);
        if ((op & kWrite) && (out & 1))
            levels_ = static_cast<uint8_t>(levels_ | kDo);
        else if (op & kWrite)
            levels_ = static_cast<uint8_t>(levels_ & ~kDo);
    }
    nowNs_ += clocks * 1'000'000'000ull * (threePhase_ ? 3 : 2) / (2ull * clockHz());
}

void SimFtdiMpsse::clockI2c(const std::vector<uint8_t> &command)
{
    const uint8_t op = command[0];
    const bool bits = op & kBitMode;
    const std::size_t count = bits ? 1 : (command[1] | command[2] << 8) + 1u;
    const unsigned width = bits ? command[1] + 1u : 8;
    if (outputs_ & kDi)
        fault("ADBUS2 (SDA in) is an output");
    const uint64_t halfNs = 1'000'000'000ull * (threePhase_ ? 3 : 2) / (4ull * clockHz());
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t out = (op & kWrite) ? command[(bits ? 2 : 3) + i] : 0xFF;
        uint8_t in = 0;
        for (unsigned bit = 0; bit < width; ++bit) {
            auto setData = [&](unsigned b) {
                if (op & kWrite)
                    levels_ = static_cast<uint8_t>((out >> (7 - b)) & 1 ? levels_ | kDo : levels_ & ~kDo);
            };
            if (bit == 0)
                setData(0);
            updateI2c();
            nowNs_ += halfNs;
            levels_ |= kSck;
            updateI2c();
            in = static_cast<uint8_t>(in << 1 | (sdaLine() ? 1 : 0));
            nowNs_ += halfNs;
            const bool more = bit + 1 < width;
            // Without three-phase, the new bit goes out at the falling edge: SDA first here.
            if (more && !threePhase_)
                setData(bit + 1);
            if (more && !threePhase_ && (op & kWrite))
                updateI2c();
            levels_ = static_cast<uint8_t>(levels_ & ~kSck);
            updateI2c();
            if (more && threePhase_)
                setData(bit + 1);
        }
        if (op & kRead)
            rx_.push_back(in);
    }
}

void SimFtdiMpsse::clockIdle(uint64_t clocks)
{
    if (selected_)
        fault("clocks without data while a chip is selected: it takes them as bits");
    nowNs_ += clocks * 1'000'000'000ull * (threePhase_ ? 3 : 2) / (2ull * clockHz());
}

void SimFtdiMpsse::fault(const std::string &what)
{
    faults_.push_back(what);
}
