#include "SimBusIntruder.h"

SimBusIntruder::SimBusIntruder(uint64_t every, uint32_t seed) : every_(every), seed_(seed), generator_(seed)
{
}

void SimBusIntruder::byteSent(std::vector<uint8_t> &memory)
{
    if (!every_ || memory.empty() || ++sent_ % every_ != 0)
        return;
    const size_t address = generator_() % memory.size();
    // A new value, never the one it held: the write always shows.
    memory[address] = static_cast<uint8_t>(memory[address] ^ (1 + generator_() % 255));
}

std::string SimBusIntruder::text() const
{
    if (!every_)
        return {};
    return "another master writing 1 byte every " + std::to_string(every_) + " bytes read (seed "
           + std::to_string(seed_) + ")";
}
