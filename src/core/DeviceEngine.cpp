#include "DeviceEngine.h"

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

// Lets the front end process its events before every address of blocks 0 to LastBlock, then
// runs step for it; step returns false to leave the rest of the block.
template <typename Step>
void forEachAddress(OperationObserver &observer, Step step)
{
    const unsigned lastBlock = LastBlock;
    for (unsigned block = 0; block <= lastBlock; ++block) {
        for (unsigned address = 0; address <= 255; ++address) {
            observer.pumpEvents();
            if (!step(static_cast<uint8_t>(block), static_cast<uint8_t>(address)))
                break;
        }
    }
}

} // namespace

void DeviceEngine::readDevice(OperationObserver &observer, const ByteSink &sink)
{
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    forEachAddress(observer, [&](uint8_t block, uint8_t address) {
        progress.step(observer);
        const uint8_t value = readByte(block, address);
        observer.showData(value);
        sink(value);
        return true;
    });
}

void DeviceEngine::fillDevice(uint8_t value, OperationObserver &observer)
{
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    forEachAddress(observer, [&](uint8_t block, uint8_t address) {
        progress.step(observer);
        writeByte(block, address, value);
        observer.showData(value);
        return true;
    });
}

void DeviceEngine::writeDevice(const std::vector<uint8_t> &image, OperationObserver &observer)
{
    ProgressCounter progress(DeviceCatalogue::sizeFor(LastBlock));
    std::size_t next = 0;
    forEachAddress(observer, [&](uint8_t block, uint8_t address) {
        if (next == image.size())
            return false;
        const uint8_t value = image[next++];
        progress.step(observer);
        writeByte(block, address, value);
        observer.showData(value);
        return true;
    });
}
