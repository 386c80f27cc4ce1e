#pragma once

#include <cstdint>

// Addresses address to end() - 1 of a chip.
struct AddressRange {
    uint32_t address;
    uint32_t size;

    uint32_t end() const { return address + size; }
    bool operator==(const AddressRange &other) const { return address == other.address && size == other.size; }
};
