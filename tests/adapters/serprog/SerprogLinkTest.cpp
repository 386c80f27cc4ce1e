#include "SerprogFdLink.h"
#include "SerprogPtyDevice.h"
#include "SerprogSpiMaster.h"
#include "SimSerprog.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

using testing::HasSubstr;

namespace {

std::shared_ptr<SimSerprog> boardWith(std::shared_ptr<SimSpiFlash> chip)
{
    auto device = std::make_shared<SimSerprog>(SimSerprog::Firmware{});
    device->insert(std::move(chip));
    return device;
}

std::string failureOf(const std::string &where)
{
    try {
        SerprogFdLink link(where);
    } catch (const SpiError &error) {
        return error.what();
    }
    return "(opened)";
}

} // namespace

// The same master over a real serial line (a pseudo-terminal) and a real TCP connection.
TEST(SerprogLinkTest, ReachesTheBoardOverASerialLineAndTcp)
{
    for (SerprogPtyDevice::Kind kind : {SerprogPtyDevice::Kind::Pty, SerprogPtyDevice::Kind::Tcp}) {
        auto chip = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("W25Q32"));
        std::iota(chip->memory().begin(), chip->memory().begin() + 4096, 0);
        SerprogPtyDevice board(boardWith(chip), kind);
        SCOPED_TRACE(board.where());
        auto master = std::make_shared<SerprogSpiMaster>(std::make_shared<SerprogFdLink>(board.where()), 6000);
        EXPECT_EQ(master->grantedHz(), 6000000u);
        SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());
        std::vector<uint8_t> back(4096);
        access.read(0, back.data(), 4096);
        EXPECT_EQ(std::vector<uint8_t>(chip->memory().begin(), chip->memory().begin() + 4096), back);
        const uint8_t data[4] = {1, 2, 3, 4};
        access.erase(0x1000, 4096);
        access.write(0x1000, data, 4);
        EXPECT_EQ(chip->memory()[0x1003], 4);
    }
}

TEST(SerprogLinkTest, ABadNameSaysWhatIsWrong)
{
    EXPECT_THAT(failureOf("/nonexistent/ttyACM9"), HasSubstr("cannot open the serprog device /nonexistent/ttyACM9"));
    EXPECT_THAT(failureOf("/dev/null"), HasSubstr("is not a serial line"));
    EXPECT_THAT(failureOf("/dev/ttyACM0:12345"), HasSubstr("does not run at 12345 baud"));
    EXPECT_THAT(failureOf("tcp:127.0.0.1"), HasSubstr("names no port"));
    EXPECT_THAT(failureOf("tcp:127.0.0.1:1"), HasSubstr("cannot connect"));
}

// flashrom's own serprog driver, another program, reads the model's flash through the serial
// line exactly: the model answers the protocol as a host other than ours speaks it.
TEST(SerprogLinkTest, FlashromReadsTheModelsFlash)
{
    auto chip = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("W25Q32"));
    for (std::size_t i = 0; i < chip->memory().size(); ++i)
        chip->memory()[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    auto device = boardWith(chip);
    SerprogPtyDevice board(device);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "kavlet-serprog-flashrom.bin";
    std::filesystem::remove(out);
    const std::string command = "flashrom -p serprog:dev=" + board.where() + ":115200 -c W25Q32.V -r " + out.string()
                                + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(out, std::ios::binary);
    const std::vector<uint8_t> read((std::istreambuf_iterator<char>(file)), {});
    EXPECT_TRUE(read == chip->memory());
    EXPECT_EQ(device->faults(), std::vector<std::string>{});
    std::filesystem::remove(out);
}
