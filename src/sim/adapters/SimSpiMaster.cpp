#include "SimSpiMaster.h"

#include "SimSpiTarget.h"
#include "SpiError.h"

SimSpiMaster::SimSpiMaster(std::shared_ptr<SimSpiTarget> target, uint32_t clockHz)
    : target_(std::move(target)), clockHz_(clockHz)
{
}

void SimSpiMaster::pass(std::chrono::nanoseconds time)
{
    elapsed_ += time;
    target_->elapse(time);
}

std::vector<std::vector<uint8_t>> SimSpiMaster::run(const std::vector<SpiCommand> &commands)
{
    ++runs_;
    const std::chrono::nanoseconds byteTime(8 * 1000000000ll / clockHz_);
    std::vector<std::vector<uint8_t>> answers;
    for (const SpiCommand &command : commands) {
        if (static_cast<long long>(commands_++) == failAt_) {
            failAt_ = -1;
            throw SpiError("the simulated SPI adapter stopped answering");
        }
        target_->select();
        for (uint8_t byte : command.out) {
            target_->exchange(byte);
            pass(byteTime);
        }
        std::vector<uint8_t> answer;
        for (uint32_t i = 0; i < command.readCount; ++i) {
            answer.push_back(target_->exchange(0xFF));
            pass(byteTime);
        }
        target_->deselect();
        pass(command.waitAfter);
        answers.push_back(std::move(answer));
    }
    return answers;
}
