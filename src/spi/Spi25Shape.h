#pragma once

#include "Spi25Type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SpiMaster;

// What reading alone shows of a 25xx EEPROM, which has no ID: how many address bytes it takes
// (a read sent with one address byte too many brings its data a byte early) and its size (the
// address wraps at the end of the array: a read there brings back the start). A chip whose
// first bytes are all alike or repeat shows neither.
class Spi25Shape {
public:
    // Reads only: READ at a few addresses (and with A8 for the 1-byte widths). Throws SpiError
    // when the adapter fails.
    static Spi25Shape measure(SpiMaster &master);

    const std::optional<uint8_t> &addressBytes() const { return addressBytes_; }
    const std::optional<uint32_t> &size() const { return size_; }
    // The table's parts that read so, smallest first; empty without a width.
    std::vector<const Spi25Type *> lookalikes() const;
    // What was seen that the named part cannot be, and what it reads like; empty when the part
    // fits, or when nothing that could tell was seen.
    std::string misfit(const Spi25Type &named) const;
    // What reading could not tell, and that the named part is taken at its word; empty when
    // the width and size were both measured.
    std::string unmeasured(const Spi25Type &named) const;
    // "it takes 2-byte addresses (measured) and holds 8 KB (its address wraps there, measured): it
    // reads like a 25LC640 or 25LC640A", or what could not be told and why.
    std::string describe() const;

private:
    void measureWidth(const std::vector<std::vector<uint8_t>> &reads);
    void measureSize(SpiMaster &master);
    std::string lookalikeText() const;

    std::vector<uint8_t> start_; // the first bytes, read with the measured width
    std::optional<uint8_t> addressBytes_;
    std::optional<uint32_t> size_;
    uint32_t atLeast_ = 0; // what the reads that did not wrap show, when the size is not known
    std::string why_; // why the width or the size is not known
};
