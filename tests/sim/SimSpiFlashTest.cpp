#include "SimSpiEeprom.h"
#include "SimSpiFlash.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

constexpr uint8_t kWip = 0x01, kWel = 0x02;

// One command as a master sends it: chip select low, the bytes, readCount answers, select high.
std::vector<uint8_t> send(SimSpiFlash &chip, const std::vector<uint8_t> &out, std::size_t readCount = 0,
                          bool raiseSelect = true)
{
    chip.select();
    for (uint8_t byte : out)
        chip.exchange(byte);
    std::vector<uint8_t> answer;
    for (std::size_t i = 0; i < readCount; ++i)
        answer.push_back(chip.exchange(0xFF));
    if (raiseSelect)
        chip.deselect();
    return answer;
}

uint8_t readStatus(SimSpiFlash &chip)
{
    return send(chip, {0x05}, 1).at(0);
}

} // namespace

class SimSpiFlashTest : public testing::Test {
protected:
    SimSpiFlash chip{SimSpiFlashSheet::byName("W25Q32")};

    void program(uint32_t address, std::vector<uint8_t> data)
    {
        send(chip, {0x06});
        data.insert(data.begin(), {0x02, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)});
        send(chip, data);
    }
    void finish() { chip.elapse(std::chrono::seconds(60)); }
};

TEST_F(SimSpiFlashTest, AnswersItsIdAndSfdp)
{
    EXPECT_EQ(send(chip, {0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x16}));
    EXPECT_EQ(send(chip, {0x5A, 0, 0, 0, 0}, 4), (std::vector<uint8_t>{'S', 'F', 'D', 'P'}));
    SimSpiFlashSheet plain = SimSpiFlashSheet::byName("W25Q32");
    plain.hasSfdp = false;
    SimSpiFlash noSfdp(plain);
    EXPECT_EQ(send(noSfdp, {0x5A, 0, 0, 0, 0}, 4), (std::vector<uint8_t>(4, 0xFF)));
}

TEST_F(SimSpiFlashTest, ProgramStartsWhenSelectRisesAndOnlyClearsBits)
{
    chip.memory()[0x100] = 0xF0;
    send(chip, {0x06});
    send(chip, {0x02, 0x00, 0x01, 0x00, 0x3C}, 0, false);
    EXPECT_EQ(chip.memory()[0x100], 0xF0);
    EXPECT_FALSE(chip.busy());
    chip.deselect();
    EXPECT_EQ(chip.memory()[0x100], 0x30);
    EXPECT_EQ(readStatus(chip), kWip | kWel);
    chip.elapse(std::chrono::microseconds(399));
    EXPECT_TRUE(chip.busy());
    chip.elapse(std::chrono::microseconds(1));
    EXPECT_EQ(readStatus(chip), 0);
}

TEST_F(SimSpiFlashTest, BusyChipAnswersOnlyStatus)
{
    program(0, {0x00});
    EXPECT_EQ(send(chip, {0x9F}, 3), (std::vector<uint8_t>(3, 0xFF)));
    EXPECT_EQ(send(chip, {0x03, 0, 0, 0}, 1), (std::vector<uint8_t>{0xFF}));
    send(chip, {0x04});                        // ignored: WEL stays until the program ends
    EXPECT_EQ(readStatus(chip), kWip | kWel);
    send(chip, {0x06});
    send(chip, {0x20, 0x00, 0x10, 0x00});      // ignored: no erase after the program
    finish();
    EXPECT_EQ(readStatus(chip), 0);
    EXPECT_EQ(chip.erases(), 0u);
}

TEST_F(SimSpiFlashTest, ProgramWrapsInsideItsPage)
{
    program(0x1FA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    finish();
    EXPECT_EQ(chip.memory()[0x1FF], 6);
    EXPECT_EQ(chip.memory()[0x100], 7);
    EXPECT_EQ(chip.memory()[0x103], 10);
    EXPECT_EQ(chip.memory()[0x200], 0xFF);

    // More than a page: the last bytes sent win.
    std::vector<uint8_t> long_(260, 0xAA);
    long_[256] = 0x11;
    program(0x400, long_);
    finish();
    EXPECT_EQ(chip.memory()[0x400], 0x11);
    EXPECT_EQ(chip.memory()[0x404], 0xAA);
}

TEST_F(SimSpiFlashTest, IgnoredCommandsLeaveWriteEnableSet)
{
    send(chip, {0x02, 0, 0, 0, 0x00}); // no write enable
    EXPECT_EQ(chip.memory()[0], 0xFF);
    send(chip, {0x06});
    send(chip, {0x20, 0, 0, 0, 0});    // one byte too many
    send(chip, {0x02, 0, 0, 0});       // no data
    EXPECT_EQ(readStatus(chip), kWel);
    EXPECT_EQ(chip.programs() + chip.erases(), 0u);
}

TEST_F(SimSpiFlashTest, BlockProtectionAndTheWriteProtectPin)
{
    chip.setStatus(0x04); // BP0: upper 1/64, 64 KB of 4 MB
    program(0x3F0000, {0x00});
    EXPECT_EQ(chip.memory()[0x3F0000], 0xFF);
    EXPECT_EQ(readStatus(chip), 0x04 | kWel);
    program(0x3EFFFF, {0x00});
    finish();
    EXPECT_EQ(chip.memory()[0x3EFFFF], 0x00);
    send(chip, {0x06});
    send(chip, {0xC7});
    EXPECT_EQ(chip.erases(), 0u);

    chip.setStatus(0x24); // TB: the lower 64 KB instead
    program(0x3F0000, {0x00});
    finish();
    EXPECT_EQ(chip.memory()[0x3F0000], 0x00);
    program(0x00FFFF, {0x00});
    EXPECT_EQ(chip.memory()[0x00FFFF], 0xFF);

    chip.setStatus(0x9C);
    chip.setWriteProtectPin(true);
    send(chip, {0x06});
    send(chip, {0x01, 0x00});
    finish();
    EXPECT_EQ(readStatus(chip), 0x9C | kWel);
    chip.setLockedStatusWriteEndsCycle(true);
    send(chip, {0x01, 0x00});
    EXPECT_EQ(readStatus(chip), 0x9C | kWel | kWip);
    finish();
    EXPECT_EQ(readStatus(chip), 0x9C);
    send(chip, {0x06});
    chip.setWriteProtectPin(false);
    send(chip, {0x01, 0x00});
    EXPECT_EQ(readStatus(chip), 0x9C | kWel | kWip);
    finish();
    EXPECT_EQ(readStatus(chip), 0x00);
}

TEST_F(SimSpiFlashTest, ContentsPersistInAFile)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kavlet-spi-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "W25Q32.bin";
    chip.memory()[0] = 0x00;
    chip.load(file);
    EXPECT_EQ(chip.memory()[0], 0xFF) << "a missing file is a fresh chip";
    program(0x3FFFFF - 3, {1, 2, 3, 4});
    chip.save(file);
    SimSpiFlash again(SimSpiFlashSheet::byName("W25Q32"));
    again.load(file);
    EXPECT_EQ(again.memory(), chip.memory());
    SimSpiEeprom small(SimSpiEepromSheet::byName("25LC040"));
    try {
        small.load(file);
        ADD_FAILURE() << "loaded a flash image into an EEPROM";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("a 25LC040 holds 512"), std::string::npos) << error.what();
    }
    std::filesystem::remove_all(pattern);
}

// SST25VF016B: in AAI only ADh, RDSR and WRDI are taken; WRSR only right after EWSR.
TEST(SimSst25Test, AaiTakesOnlyItsOwnCommandsAndStatusWritesNeedEwsr)
{
    SimSpiFlash chip(SimSpiFlashSheet::byName("SST25VF016B"));
    EXPECT_EQ(readStatus(chip) & 0x3C, 0x1C); // BP0-BP2 at power-up
    send(chip, {0x06});
    send(chip, {0x01, 0x00});
    chip.elapse(std::chrono::milliseconds(1));
    EXPECT_EQ(readStatus(chip) & 0x3C, 0x1C) << "WRSR after WREN";
    send(chip, {0x50});
    send(chip, {0x01, 0x00});
    chip.elapse(std::chrono::milliseconds(1));
    EXPECT_EQ(readStatus(chip) & 0x3C, 0x00);

    chip.memory()[3] = 0x00;
    send(chip, {0x06});
    send(chip, {0xAD, 0x00, 0x00, 0x01, 0x12, 0x34}); // A0 is not looked at
    chip.elapse(std::chrono::microseconds(10));
    EXPECT_EQ(readStatus(chip) & 0x42, 0x42);
    EXPECT_EQ(send(chip, {0x03, 0, 0, 0}, 1), (std::vector<uint8_t>{0xFF})); // ignored in AAI
    send(chip, {0x20, 0, 0, 0});
    send(chip, {0xAD, 0x56, 0x78});
    chip.elapse(std::chrono::microseconds(10));
    send(chip, {0x04});
    EXPECT_EQ(readStatus(chip) & 0x42, 0x00);
    EXPECT_EQ(send(chip, {0x03, 0, 0, 0}, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x00}));
}

// SST26VF064B: D8h erases the block it lands in (8, 32 or 64 KB); the Block Protection
// Register locks them all at power-up, ULBPR clears it, and a read lock hides a block.
TEST(SimSst26Test, BlocksOfThreeSizesAndTheirLocks)
{
    SimSpiFlash chip(SimSpiFlashSheet::byName("SST26VF064B"));
    std::vector<uint8_t> expected(18, 0xFF);
    expected[0] = expected[1] = 0x55;
    EXPECT_EQ(send(chip, {0x72}, 18), expected);
    std::fill(chip.memory().begin(), chip.memory().end(), 0x00);
    const auto erase = [&](uint32_t address) {
        send(chip, {0x06});
        send(chip, {0xD8, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)});
        chip.elapse(std::chrono::milliseconds(25));
    };
    erase(0x2100);
    EXPECT_EQ(chip.erases(), 0u) << "erased while locked";
    send(chip, {0x06});
    send(chip, {0x98});
    EXPECT_EQ(send(chip, {0x72}, 18), std::vector<uint8_t>(18, 0x00));
    const struct {
        uint32_t at, start, size;
    } blocks[] = {{0x2100, 0x2000, 0x2000}, {0x9000, 0x8000, 0x8000}, {0x123456, 0x120000, 0x10000},
                  {0x7F1234, 0x7F0000, 0x8000}, {0x7FFFFF, 0x7FE000, 0x2000}};
    for (const auto &block : blocks) {
        SCOPED_TRACE(block.at);
        erase(block.at);
        EXPECT_EQ(chip.memory()[block.start - 1], 0x00);
        EXPECT_EQ(chip.memory()[block.start], 0xFF);
        EXPECT_EQ(chip.memory()[block.start + block.size - 1], 0xFF);
        if (block.start + block.size < chip.memory().size()) {
            EXPECT_EQ(chip.memory()[block.start + block.size], 0x00);
        }
    }
    EXPECT_EQ(send(chip, {0x03, 0x00, 0x1F, 0xFF}, 1), (std::vector<uint8_t>{0x00}));
    std::vector<uint8_t> readLock(18, 0x00);
    readLock[1] = 0x02; // the lowest 8 KB block's read lock
    chip.setBlockProtection(readLock);
    EXPECT_EQ(send(chip, {0x03, 0x00, 0x1F, 0xFF}, 1), (std::vector<uint8_t>{0xFF}));
}
