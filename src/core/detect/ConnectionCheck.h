#pragma once

#include "AddressRange.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChipAccess;
class I2cMaster;
struct AdapterChoice;
struct DeviceEntry;
class OperationObserver;
class SpiMaster;

// Whether a chip's connection can be trusted, found without writing: what identifies the chip
// read several times, a spread of its memory read twice, and the patterns a bad connection
// leaves (every byte FF or 00, an ID that changes, bits that flip or whole bytes that change
// between reads, bits shifted by one), each with its likely cause.
class ConnectionCheck {
public:
    // One thing that identifies the chip, read by read(); a read may throw (no acknowledge).
    struct Identity {
        std::string name; // "JEDEC ID"
        std::function<std::vector<uint8_t>()> read;
        std::vector<uint8_t> expected; // what it should start with, when that is known
        bool acknowledges = false;     // a map of the addresses that acknowledged, not bytes read
    };
    struct Report {
        std::vector<std::string> lines;    // what each identity and the memory read
        std::vector<std::string> findings; // the patterns seen, each with its likely causes
        bool stable() const { return findings.empty(); }
        // The lines, then "Stable: every read of the 24C02 agreed." or a line "Unstable: ..."
        // for each finding.
        std::vector<std::string> text(const std::string &chipName) const;
    };

    static constexpr unsigned kIdentityReads = 5;

    // What identifies a chip of that type on the adapter; chip null: a flash that could not be
    // identified, whose ID and tables are read all the same.
    static std::vector<Identity> identitiesFor(const DeviceEntry &device, const AdapterChoice &adapter, ChipAccess *chip);
    // The identities of a SPI flash: JEDEC ID (expected: the type's, when known), SFDP header
    // and first parameter table, status register.
    static std::vector<Identity> spiFlash(SpiMaster &master, const std::vector<uint8_t> &jedecId);
    // Of a 25xx EEPROM, which has no ID: its status register and first bytes.
    static std::vector<Identity> spiEeprom(SpiMaster &master, ChipAccess &chip);
    // Of an I2C EEPROM: which of the addresses 50h to 57h acknowledge (expected: its own), and
    // its first bytes. A 93Cxx's are its first words.
    static std::vector<Identity> i2cEeprom(std::shared_ptr<I2cMaster> master, const std::vector<uint8_t> &own,
                                           ChipAccess &chip);

    // Blocks from the start to the end of the chip, or all of a small one.
    static std::vector<AddressRange> spread(uint32_t size);
    static constexpr uint32_t kSpreadBlocks = 16, kSpreadBlock = 4096;

    // Reads each identity kIdentityReads times, then the spread twice, each pass shown on the
    // observer that beginPass gives for its label and its bytes. memory null: a chip that could
    // not be identified (unread, for that reason).
    static Report run(const std::vector<Identity> &identities, ChipAccess *memory, const std::string &unread,
                      const std::function<OperationObserver &(const std::string &label, uint32_t total)> &beginPass,
                      const std::function<void()> &endPass);

    // The pure part: what the reads show. identityReads[i] holds identity i's reads, each its
    // bytes or (nullopt) a read that failed with failures[i].
    struct Reads {
        std::vector<std::vector<std::optional<std::vector<uint8_t>>>> identity;
        std::vector<std::string> failures;
        std::vector<uint8_t> memory; // the spread's first read, whole chip by address
        std::vector<uint8_t> again;  // its second, range after range
        std::vector<AddressRange> ranges;
        uint32_t chipSize = 0;
        std::string memoryFailure; // why the spread was not read, or not read whole
    };
    static Report judge(const std::vector<Identity> &identities, const Reads &reads);
};
