// Times a random image onto an erased 8 MB SPI flash (a W25Q64: the W25Q32 model with the
// W25Q64JV's ID and size, its AC table being the same) through the guarded change on the CH347
// model at 60 MHz: two answer frames held, 125 us a high-speed bulk transfer, 2 us a frame on the
// device, the datasheet's typical 0.4 ms page program. Against the floor the wire and the chip
// allow: two reads (backup and read-back) plus pages x (page on the wire + program time); goal
// 1.15. Each figure is on the model's clock, so other processes do not count.
//
// Debian's flashrom (1.3.0) has no ch347_spi programmer, so flashrom itself cannot drive the
// model here. Its transfer pattern can: flashrom's ch347_spi.c sends every frame as a blocking
// transfer and reads each answer in one more, and polls a page program with one command a poll;
// FlashromPattern does the same on the same model, for comparison.
#include "Ch347Frames.h"
#include "Ch347SpiMaster.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SpiChangeRun.h"
#include "SpiMaster.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr double kGoal = 1.15;
constexpr uint32_t kSize = 8u << 20;
constexpr double kPageProgram = 0.0004;

// One frame at a time, each waited for, as flashrom's ch347_spi.c runs them; a status poll is a
// command of its own (flashrom's page program polls RDSR until WIP clears).
class FlashromPattern : public SpiMaster {
public:
    explicit FlashromPattern(std::shared_ptr<UsbBulkPipe> pipe) : pipe_(std::move(pipe))
    {
        Ch347Frames init;
        init.init(0, 0, {});
        send(init, 0);
    }

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        std::vector<std::vector<uint8_t>> answers;
        for (const SpiCommand &command : commands) {
            Ch347Frames frames;
            frames.select();
            frames.write(command.out);
            if (command.readCount)
                frames.read(command.readCount);
            frames.deselect(std::chrono::microseconds(0));
            answers.push_back(send(frames, command.readCount));
            // flashrom sleeps between polls rather than on the device.
            pipe_->pause(command.waitAfter);
        }
        return answers;
    }
    uint32_t clockHz() const override { return 60'000'000; }

private:
    std::vector<uint8_t> send(const Ch347Frames &frames, uint32_t readCount)
    {
        std::vector<uint8_t> data;
        for (const std::vector<uint8_t> &frame : frames.frames()) {
            pipe_->startOut(frame);
            pipe_->wait(std::chrono::milliseconds(1000));
            if (frame[0] == Ch347Frames::kChipSelect)
                continue;
            const bool read = frame[0] == Ch347Frames::kSpiRead;
            do {
                pipe_->startIn(512);
                const auto done = pipe_->wait(std::chrono::milliseconds(1000));
                if (read && done)
                    data.insert(data.end(), done->data.begin() + 3, done->data.end());
            } while (read && data.size() < readCount);
        }
        return data;
    }

    std::shared_ptr<UsbBulkPipe> pipe_;
};

SimSpiFlashSheet w25q64()
{
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("W25Q32");
    sheet.name = "W25Q64";
    sheet.jedecId = {0xEF, 0x40, 0x17};
    sheet.size = kSize;
    return sheet;
}

template <class Master>
SpiChangeRun::Run writeErased(const std::vector<uint8_t> &image, const std::filesystem::path &folder)
{
    auto flash = std::make_shared<SimSpiFlash>(w25q64());
    auto device = std::make_shared<SimCh347>(std::make_shared<SimByteBus>());
    device->spi().insert(flash);
    std::shared_ptr<SpiMaster> master;
    if constexpr (std::is_same_v<Master, Ch347SpiMaster>)
        master = std::make_shared<Ch347SpiMaster>(device, Ch347Usb::Model::T, 0);
    else
        master = std::make_shared<Master>(device);
    return SpiChangeRun::write(master, *device, *flash, "W25Q64", image, folder);
}

} // namespace

int main()
{
    try {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavlet-ch347-change-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const uint32_t pages = kSize / 256;
        const double byte = 8 / 60e6;
        const double expected = 2 * kSize * byte + pages * ((4 + 256) * byte + kPageProgram);
        const std::vector<uint8_t> image = SpiChangeRun::randomBytes(kSize, 1);
        const bool met = SpiChangeRun::report("Kavlet, random onto erased", writeErased<Ch347SpiMaster>(image, folder),
                                              expected, kGoal);
        SpiChangeRun::report("flashrom's pattern, the same", writeErased<FlashromPattern>(image, folder), expected,
                             kGoal);
        std::filesystem::remove_all(folder);
        return met ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
