#pragma once

#include "MemoryGeometry.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

// The memory seam: what the device engine and the change path ask of a chip on some adapter,
// whatever its bus. Reads and writes go in runs no longer than the chip and adapter take in one
// go; a run of one byte is the classic byte-by-byte operation. A write programs: on a memory
// that needs erasing it only clears bits.
class ChipAccess {
public:
    virtual ~ChipAccess() = default;

    virtual uint32_t size() const = 0;
    // The longest run read() and write() take from address on (at least 1).
    virtual uint32_t readRun(uint32_t address) const = 0;
    virtual uint32_t writeRun(uint32_t address) const = 0;
    virtual void read(uint32_t address, uint8_t *data, uint32_t count) = 0;
    virtual void write(uint32_t address, const uint8_t *data, uint32_t count) = 0;
    // Whether writePages() programs several write runs in one exchange with the adapter; only
    // then does the engine hand it runs of pages rather than one write() a page.
    virtual bool takesPageBatches() const { return false; }
    // Programs count bytes from address on, several write runs, as write() does them one by one.
    virtual void writePages(uint32_t address, const uint8_t *data, uint32_t count)
    {
        for (uint32_t done = 0; done < count;) {
            const uint32_t run = std::min(writeRun(address + done), count - done);
            write(address + done, data + done, run);
            done += run;
        }
    }

    // Pages and erase blocks; by default a memory whose writes replace bytes, a write run a page.
    virtual MemoryGeometry geometry() const
    {
        MemoryGeometry geometry;
        geometry.size = size();
        geometry.pageSize = writeRun(0);
        return geometry;
    }
    // Erases one block of one of geometry().eraseTypes (size), starting at a multiple of it, to
    // FF; returns once the chip reports it done.
    virtual void erase(uint32_t /*address*/, uint32_t /*size*/)
    {
        throw std::logic_error("this memory has no erase command");
    }
    virtual void eraseChip() { throw std::logic_error("this memory has no chip erase command"); }
    // Every page to page's bytes (geometry().pageSize of them) with the chip's own command, when
    // geometry().chipFillTime says it has one.
    virtual void fillChip(const uint8_t * /*page*/) { throw std::logic_error("this memory has no chip fill command"); }
    // Why the commands that change the whole chip at once were not used where the memory has
    // them (a 93Cxx's supply too low for ERAL and WRAL); empty when nothing kept them back.
    virtual std::string wholeChipNote() const { return {}; }

    // Before a change: a memory with block protection refuses the change when protected, or
    // lifts the protection it was asked to lift. After it, done or stopped: puts it back.
    virtual void prepareChange() {}
    virtual void restoreProtection() {}
};
