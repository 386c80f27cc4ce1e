#pragma once

#include "AddressRange.h"
#include "ChangeStep.h"
#include "MemoryGeometry.h"

#include <cstdint>
#include <vector>

// The steps that take a chip from what it holds to a target, for any memory, by its geometry
// alone. Per erase block (a page on memories without erase): a block that holds the target is
// left alone; one whose target only clears bits gets its differing pages programmed; any other
// is erased, then its pages that are not all FF programmed. A larger block, or the whole chip,
// is erased instead of its parts where the datasheet's longest times make that shorter (on a
// memory without erase blocks too, when it has a chip erase). A chip whose erase blocks differ
// by address is planned region by region with the blocks valid in each. Steps
// go in address order, each erase before the programs of its block.
class ChangePlanner {
public:
    // chip: what the chip holds, or empty when it was not read: then every page is programmed
    // and, on a memory that needs erasing, every block is erased first.
    static std::vector<ChangeStep> plan(const MemoryGeometry &geometry, const std::vector<uint8_t> &chip,
                                        const std::vector<uint8_t> &target);
    // How many pages the chip has, and how many of them the steps program.
    static uint32_t pages(const MemoryGeometry &geometry);
    static uint32_t programs(const std::vector<ChangeStep> &steps);
    // The addresses the steps erase or program, adjoining ones merged, in address order.
    static std::vector<AddressRange> touched(const std::vector<ChangeStep> &steps);
};
