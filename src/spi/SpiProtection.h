#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SpiBlockProtection;
class SpiStatusRegister;

// What stands between a 25-series memory and a change: a type the program will not change, and
// block protection (the status register's BP bits, and SST26's Block Protection Register where
// the chip has one). Before the first change both are read: a protected chip is refused with
// what protects it, unless the run was asked to unprotect it; then the protection is lifted and
// restore() puts the registers back as they were.
class SpiProtection {
public:
    // refused: not empty when the chip is never to be changed, and why.
    // blocks: null for a chip without a Block Protection Register.
    SpiProtection(SpiStatusRegister &status, SpiBlockProtection *blocks, std::string chipName, std::string refused,
                  bool unprotect);

    // Throws SpiError, SpiProtectedError for block protection the run was not asked to lift;
    // nothing after the first success until restore().
    void prepare();
    // Puts back a register prepare() lifted; nothing when none was lifted.
    void restore();
    // Restores and swallows a failure: for destructors, once the change path had its chance to report.
    void restoreQuietly() noexcept;

private:
    void prepareStatus();
    void prepareBlocks();
    void lift(uint8_t kept);

    SpiStatusRegister &status_;
    SpiBlockProtection *blocks_;
    std::string chipName_;
    std::string refused_;
    bool unprotect_;
    bool prepared_ = false;
    std::optional<uint8_t> lifted_;
    std::optional<std::vector<uint8_t>> liftedBlocks_;
};
