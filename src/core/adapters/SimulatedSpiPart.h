#pragma once

#include "SimSpiEepromSheet.h"
#include "SimSpiFlashSheet.h"

#include <optional>
#include <string>

// The sheet the simulated SPI socket models a part of the chip table by: the models' own sheet
// where they have one (written from the datasheet apart from the table, so a round trip meets
// the chip as it is), else the family's behaviour with the table's figures for that part.
class SimulatedSpiPart {
public:
    // By name as --device takes it (25AA for 25LC, any case); nullopt for no such flash.
    static std::optional<SimSpiFlashSheet> flash(const std::string &name);
    static std::optional<SimSpiEepromSheet> eeprom(const std::string &name);
};
