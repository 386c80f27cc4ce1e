#include "SimMicrowireMaster.h"

#include "MicrowireError.h"
#include "SimMicrowireTarget.h"

SimMicrowireMaster::SimMicrowireMaster(std::shared_ptr<SimMicrowireTarget> target, uint32_t clockHz)
    : target_(std::move(target)), halfClock_(500000000ll / clockHz)
{
}

void SimMicrowireMaster::pass(std::chrono::nanoseconds time)
{
    elapsed_ += time;
    if (target_)
        target_->elapse(time);
}

bool SimMicrowireMaster::dataOut() const
{
    return !target_ || target_->dataOut();
}

void SimMicrowireMaster::select(bool high)
{
    if (target_)
        target_->setSelect(high);
    pass(halfClock_);
}

bool SimMicrowireMaster::waitReady(std::chrono::microseconds deadline)
{
    select(false);
    select(true);
    for (std::chrono::nanoseconds waited{0};; waited += kPollInterval) {
        if (dataOut())
            return true;
        if (waited >= deadline)
            return false;
        pass(kPollInterval);
    }
}

std::vector<MicrowireAnswer> SimMicrowireMaster::run(const std::vector<MicrowireCommand> &commands)
{
    std::vector<MicrowireAnswer> answers;
    for (const MicrowireCommand &command : commands) {
        if (static_cast<long long>(commands_++) == failAt_) {
            failAt_ = -1;
            throw MicrowireError("the simulated Microwire adapter stopped answering");
        }
        MicrowireAnswer &answer = answers.emplace_back();
        select(true);
        for (std::size_t bit = 0; bit < command.bits.size(); ++bit) {
            if (bit >= command.readFrom)
                answer.samples.push_back(dataOut());
            if (target_)
                target_->clockRise(command.bits[bit]);
            pass(2 * halfClock_);
        }
        if (command.writeCycle.count() > 0)
            answer.ready = waitReady(command.writeCycle);
        select(false);
    }
    return answers;
}
