#pragma once

#include <cstdint>

// One step of a planned change to a chip, run in the plan's order.
struct ChangeStep {
    enum class Action {
        EraseChip, // every byte to FF
        Erase,     // one erase block to FF
        Program,   // the target's bytes of one page (or part of one) onto the chip
        FillChip,  // every page to the target's first page, in one command
    };
    Action action;
    uint32_t address;
    uint32_t size;

    uint32_t end() const { return address + size; }
    bool erases() const { return action == Action::EraseChip || action == Action::Erase; }
    bool operator==(const ChangeStep &other) const
    {
        return action == other.action && address == other.address && size == other.size;
    }
};
