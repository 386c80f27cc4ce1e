#pragma once

#include "ConfigFile.h"
#include "ImageFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DeviceEntry;

enum class CliCommand { Help, Version, Devices, Adapters, Backups, Detect, Check, Read, Write, Verify, Erase, Fill, Dump };

// What one run of kavlet-cli was asked to do.
class CliOptions {
public:
    // Throws UsageError with the reason when the arguments make no sense.
    static CliOptions parse(const std::vector<std::string> &arguments);

    // Whether the command works on a chip of a known type (and so needs --device).
    bool usesDevice() const;
    // Whether the command talks over an adapter's bus: the chip commands and detect.
    bool usesBus() const;
    // Whether the command changes what the chip holds.
    bool writesDevice() const;

    CliCommand command = CliCommand::Help;
    std::string file;       // read, write, verify
    uint8_t fillValue = 0;  // fill
    const DeviceEntry *device = nullptr;
    std::optional<uint16_t> portBase;
    std::optional<AdapterSetting> adapter;
    std::optional<unsigned> kilohertz; // the clock asked for, kHz
    std::string tracePath;
    bool quiet = false;
    bool byteMode = false; // the classic random reads and byte writes, not the fast transfers
    std::optional<ImageFormat> format; // read, write, verify: else by the file's suffix
    bool backup = true; // write, erase, fill: keep what the chip held first
    bool force = false; // use an address a kernel driver owns, for this run
    bool once = false; // read: one pass, not confirmed by a second
    bool allPages = false; // write every page, not only those that differ from what the chip holds
    bool unprotect = false; // lift a SPI memory's block protection for this run, put it back after
    std::optional<std::string> bus; // detect: "i2c", "spi" or "microwire" only
    std::optional<std::string> socketPart; // the part the simulated socket holds
    bool selfTest = false; // adapters: measure the CH341A instead of listing adapters
    std::optional<unsigned> supplyMillivolts; // a 93Cxx's supply, as the adapter gives it
    bool swapBytes = false; // a 16-bit 93Cxx's image with each word's bytes the other way round

private:
    void takeOption(const std::string &name, const std::string &value);
    void takeCommand(const std::vector<std::string> &words);
    void checkMicrowireOptions() const;
};
