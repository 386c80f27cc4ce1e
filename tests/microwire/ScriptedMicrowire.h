#pragma once

#include "MicrowireMaster.h"

#include <functional>
#include <string>

// A master that keeps each command as its bits ("1 10 000101") and answers its samples from
// a script: DO at each sampled bit, by the bit's place in the command.
class ScriptedMicrowire : public MicrowireMaster {
public:
    std::function<bool(const MicrowireCommand &, std::size_t bit)> dataOut = [](const MicrowireCommand &, std::size_t) {
        return true;
    };
    bool ready = true;
    std::vector<std::string> sent;
    unsigned runs = 0;

    std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) override
    {
        ++runs;
        std::vector<MicrowireAnswer> answers;
        for (const MicrowireCommand &command : commands) {
            std::string bits;
            for (bool bit : command.bits)
                bits += bit ? '1' : '0';
            sent.push_back(bits);
            MicrowireAnswer &answer = answers.emplace_back();
            for (std::size_t bit = command.readFrom; bit < command.bits.size(); ++bit)
                answer.samples.push_back(dataOut(command, bit));
            answer.ready = command.writeCycle.count() == 0 || ready;
        }
        return answers;
    }
};
