#pragma once

#include "SpiError.h"
#include "SpiStatusRegister.h"

#include <string>

// A change refused for block protection that the run was not asked to lift. what() tells
// kavlet-cli's user the remedy; reason() is what protects the chip, for a front end that offers
// its own.
class SpiProtectedError : public SpiError {
public:
    explicit SpiProtectedError(const std::string &reason)
        : SpiError(reason + ". " + SpiStatusRegister::kUnprotectRemedy), reason_(reason)
    {
    }
    const std::string &reason() const { return reason_; }

private:
    std::string reason_;
};
