#include "DeviceEngine.h"

#include "ByteFile.h"
#include "DeviceCatalogue.h"
#include "OperationObserver.h"
#include "SharedState.h"
#include "portcon.h"

namespace {

// Counts the bytes of one operation and reports the progress of each.
class ProgressCounter {
public:
    explicit ProgressCounter(uint32_t size) : size_(size) {}
    void step(OperationObserver &observer)
    {
        observer.showProgress(static_cast<int>(uint64_t{counter_} * 100 / size_), counter_ - 1);
        ++counter_;
    }

private:
    uint32_t size_;
    uint32_t counter_ = 1;
};

uint8_t readByte(uint8_t block, uint8_t address)
{
    return DeviceCatalogue::isSdaFamily(DeviceType) ? ReadByteSda(block, address)
                                                    : ReadByte24C(block, address);
}

void writeByte(uint8_t block, uint8_t address, uint8_t value)
{
    if (DeviceCatalogue::isSdaFamily(DeviceType))
        WriteByteSda(block, address, value);
    else
        WriteByte24C(block, address, value);
}

} // namespace

void DeviceEngine::readDevice(OperationObserver &observer, const ByteSink &sink)
{
    const unsigned lastBlock = LastBlock;
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    for (unsigned block = 0; block <= lastBlock; ++block) {
        for (unsigned address = 0; address <= 255; ++address) {
            observer.pumpEvents();
            progress.step(observer);
            const uint8_t value = readByte(static_cast<uint8_t>(block), static_cast<uint8_t>(address));
            observer.showData(value);
            sink(value);
        }
    }
}

void DeviceEngine::fillDevice(uint8_t value, OperationObserver &observer)
{
    const unsigned lastBlock = LastBlock;
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    for (unsigned block = 0; block <= lastBlock; ++block) {
        for (unsigned address = 0; address <= 255; ++address) {
            observer.pumpEvents();
            progress.step(observer);
            writeByte(static_cast<uint8_t>(block), static_cast<uint8_t>(address), value);
            observer.showData(value);
        }
    }
}

void DeviceEngine::writeDevice(ByteFile &source, OperationObserver &observer)
{
    const unsigned lastBlock = LastBlock;
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    source.seek(0);
    for (unsigned block = 0; block <= lastBlock; ++block) {
        for (unsigned address = 0; address <= 255; ++address) {
            observer.pumpEvents();
            if (source.eof())
                break;
            const uint8_t value = source.readByte();
            progress.step(observer);
            writeByte(static_cast<uint8_t>(block), static_cast<uint8_t>(address), value);
            observer.showData(value);
        }
    }
}
