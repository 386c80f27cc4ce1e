#include "SimI2cMaster.h"

#include "I2cError.h"
#include "SimByteBus.h"

SimI2cMaster::SimI2cMaster(std::shared_ptr<SimByteBus> bus) : bus_(std::move(bus))
{
}

void SimI2cMaster::countByte()
{
    if (bytesLeft_ == 0)
        throw I2cError(name() + ": the adapter failed in the middle of a transfer (a simulated fault)");
    if (bytesLeft_ != ~0u)
        --bytesLeft_;
}

bool SimI2cMaster::send(uint8_t value)
{
    countByte();
    bus_->advance(9 * kClockUs);
    return bus_->write(value);
}

void SimI2cMaster::transfer(I2cMessage *messages, std::size_t count)
{
    ++transfers_;
    struct StopOnExit {
        SimByteBus &bus;
        ~StopOnExit()
        {
            bus.advance(kClockUs);
            bus.stop();
        }
    } stopOnExit{*bus_};
    for (std::size_t m = 0; m < count; ++m) {
        const I2cMessage &message = messages[m];
        if (m > 0 && !repeatedStart_) {
            bus_->advance(kClockUs);
            bus_->stop();
        }
        bus_->advance(kClockUs);
        bus_->start();
        if (!send(static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0))))
            throw NoAcknowledge::refused(message.address, name(), "address");
        for (std::size_t i = 0; i < message.length; ++i) {
            if (message.read) {
                countByte();
                bus_->advance(9 * kClockUs);
                message.data[i] = bus_->read();
            } else if (!send(message.data[i])) {
                throw NoAcknowledge::refused(message.address, name(), "data byte");
            }
        }
    }
}

std::chrono::microseconds SimI2cMaster::elapsed() const
{
    return std::chrono::microseconds(bus_->nowUs());
}

void SimI2cMaster::pause(std::chrono::microseconds time)
{
    bus_->advance(static_cast<uint64_t>(time.count()));
}
