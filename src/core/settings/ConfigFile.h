#pragma once

#include "AdapterSetting.h"

#include <cstdint>
#include <string>

struct ConfigValues {
    std::string portName = "Port2";
    std::string versionText = "1.1 1998";
    AdapterSetting adapter;
    // The part the simulated socket holds whatever is named (Socket=); empty: the named one.
    std::string socketPart;
    // [Microwire] Supply=, in millivolts: what a 93Cxx part runs at (MicrowireSupply).
    unsigned microwireSupply = 3300;
    // What [Microwire] holds that cannot be understood (then the supply is the default), as a
    // message naming the file and the line; empty when all is clear.
    std::string supplyProblem;
    // What the file holds that cannot be understood, as a message naming the file, the line and
    // the values it takes (then the adapter is the automatic choice); empty when all is clear.
    std::string problem;
};

// The per-user file "Kavlet.INI": $XDG_CONFIG_HOME/Kavlet.INI, else ~/.config/Kavlet.INI.
class ConfigFile {
public:
    static std::string path();

    // Missing file, section or key: the defaults. Never creates the file. A file that cannot
    // be read, or an [Adapter] key that is unknown or holds what it does not take, is the
    // values' problem.
    static ConfigValues load();
    // Writes [Device Port] Port and [Version] Version; every other section and key stays.
    // Throws IoError("Unable to write to <path>") when the file cannot be written.
    static void save(const std::string &portName, const std::string &versionText);
    // Writes [Microwire] Supply in volts; every other section and key stays. Throws IoError as save().
    static void saveMicrowireSupply(unsigned millivolts);
    // Writes [Adapter] Kind (and Bus for an i2c-dev bus, Speed in kHz for a CH341A; a Socket=
    // goes with a kind that is no simulator); every other section and key stays.
    // Throws IoError("Unable to write to <path>") when the file cannot be written.
    static void saveAdapter(const AdapterSetting &adapter);

    // "Port2" -> 0x278, "Port3" -> 0x3BC, anything else 0x378 (exact, case-sensitive).
    static uint16_t portBaseFor(const std::string &portName);
    // Sets DataPort to the base and StatusPort, ControlPort to the two registers after it.
    static void applyPortBase(uint16_t base);
};
