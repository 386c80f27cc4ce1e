#pragma once

#include "SfdpErratum.h"
#include "SpiFlashType.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A flash's Serial Flash Discoverable Parameters (JESD216): the SFDP header, its parameter
// headers, the Basic Flash Parameter Table and, where present, the 4-byte address instruction
// table and the sector map. Only what the protocol and the planner use is kept. The table is
// read through a reader so no more than it announces (and never more than a few hundred bytes)
// is asked of the chip. What a known chip's table gets wrong is mended by its JEDEC ID.
class SfdpTable {
public:
    // count bytes of the SFDP space from address on; fewer throw.
    using Reader = std::function<std::vector<uint8_t>(uint32_t address, uint32_t count)>;

    enum class AddressModes { ThreeOnly, ThreeOrFour, FourOnly };

    struct EraseType {
        unsigned number; // 1-4, as the table numbers it
        uint32_t size;
        uint8_t opcode;
        std::chrono::milliseconds typicalTime{0}; // zero: the table has no times (before JESD216A)
        std::chrono::milliseconds maxTime{0};
    };

    // One stretch of a non-uniform chip and the erase types (bit n - 1 for type n) valid there.
    struct Region {
        uint32_t start;
        uint32_t size;
        uint8_t eraseTypes;
    };

    // Throws SpiError saying what is wrong with a missing, truncated or inconsistent table.
    // jedecId: the chip's, so a known fault of its table is mended; zeros for none.
    static SfdpTable read(const Reader &reader, const std::array<uint8_t, 3> &jedecId = {});
    static SfdpTable parse(const std::vector<uint8_t> &image, const std::array<uint8_t, 3> &jedecId = {});

    uint8_t bfptMajor() const { return bfptMajor_; }
    uint8_t bfptMinor() const { return bfptMinor_; }
    uint32_t size() const { return size_; }
    uint32_t pageSize() const { return pageSize_; }
    AddressModes addressModes() const { return addressModes_; }
    const std::vector<EraseType> &eraseTypes() const { return eraseTypes_; }
    bool hasTimes() const { return pageMaxTime_.count() > 0; }
    std::chrono::microseconds pageTypicalTime() const { return pageTypicalTime_; }
    std::chrono::microseconds pageMaxTime() const { return pageMaxTime_; }
    std::chrono::milliseconds chipEraseTypicalTime() const { return chipEraseTypicalTime_; }
    std::chrono::milliseconds chipEraseMaxTime() const { return chipEraseMaxTime_; }
    bool hasFourByteTable() const { return fourByte_.present; }
    // Empty for a uniform chip.
    const std::vector<Region> &sectorMap() const { return sectorMap_; }
    // Why the table cannot be trusted for changes (reads still can); empty when it can.
    const std::string &changesProblem() const { return changesProblem_; }
    // The entry that mends this chip's table, or nullptr.
    const SfdpErratum *erratum() const { return erratum_; }

    // The flash this table describes, as the protocol drives it. Times the table does not give
    // are filled with deadlines longer than any part in the chip table needs. A chip whose
    // erase types differ by region gets its sector map's regions, each with its erase commands.
    SpiFlashType type(const std::string &name, const std::array<uint8_t, 3> &jedecId) const;
    // One line for detect: size, page, erase types, address bytes.
    std::string describe() const;
    // "4 MB", "64 KB", "300 bytes".
    static std::string sizeText(uint64_t bytes);

private:
    struct FourByteTable {
        bool present = false;
        uint32_t supported = 0;
        uint8_t eraseOpcodes[4] = {};
    };

    void parseBasic(const std::vector<uint32_t> &dwords);
    void parseEraseTypes(const std::vector<uint32_t> &dwords);
    void parseTimes(const std::vector<uint32_t> &dwords);
    void parseSectorMap(const std::vector<uint32_t> &dwords);
    void checkAddressModes() const;
    void checkEraseOpcodes();
    uint8_t everywhereErases() const;

    // How a command reaches past 16 MB.
    enum class FourByteWay { None, Only, Table, Opcodes, OpcodesBut32k, Mode };
    FourByteWay fourByteWay() const;
    void applyAddressing(SpiFlashType &type, FourByteWay way) const;
    uint8_t eraseOpcode(const EraseType &erase, FourByteWay way) const;
    std::vector<SpiEraseCommand> eraseCommands(uint8_t types, FourByteWay way) const;

    uint8_t bfptMajor_ = 0;
    uint8_t bfptMinor_ = 0;
    uint32_t size_ = 0;
    uint32_t pageSize_ = 256;
    AddressModes addressModes_ = AddressModes::ThreeOnly;
    std::vector<EraseType> eraseTypes_;
    std::chrono::microseconds pageTypicalTime_{0};
    std::chrono::microseconds pageMaxTime_{0};
    std::chrono::milliseconds chipEraseTypicalTime_{0};
    std::chrono::milliseconds chipEraseMaxTime_{0};
    FourByteTable fourByte_;
    std::vector<Region> sectorMap_;
    std::string changesProblem_;
    const SfdpErratum *erratum_ = nullptr;
};
