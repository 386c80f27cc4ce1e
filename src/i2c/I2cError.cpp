#include "I2cError.h"

#include <cstdio>

NoAcknowledge NoAcknowledge::refused(uint16_t address, const std::string &bus, const std::string &what)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", address);
    return NoAcknowledge(address, "no chip answers at " + std::string(hex) + " on " + bus + " (" + what
                                      + " not acknowledged)");
}
