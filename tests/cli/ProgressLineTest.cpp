#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// What the terminal shows last: the text after the last carriage return, without the blanks
// that wipe a longer line.
std::string lastLine(const std::string &drawn)
{
    std::string line = drawn.substr(drawn.rfind('\r') + 1);
    line.erase(line.find_last_not_of(" \n") + 1);
    return line;
}

// A pass that ran to its end ends its line at 100 percent, however little of the chip it covered
// (a short image in byte mode stops at 39 percent of a 24C02), and counts the bytes it handled.
TEST(ProgressLineTest, AFinishedPassEndsAtOneHundredPercent)
{
    std::ostringstream out;
    ProgressLine progress(out, true);
    progress.begin("Writing", 100);
    for (uint32_t address = 0; address < 100; ++address) {
        progress.pumpEvents();
        progress.showProgress(static_cast<int>((address + 1) * 100 / 256), address);
        progress.showData(0x55);
    }
    progress.end();
    const std::string line = lastLine(out.str());
    EXPECT_EQ(line.rfind("Writing      100%  0063  ", 0), 0u) << line;
    EXPECT_NE(line.find(" taken"), std::string::npos) << line;
}

// The address is as wide as the chip's last one from the first byte on: on a 4 MB flash it once
// grew from 0063 to 3FFF00 in the same line.
TEST(ProgressLineTest, TheAddressHasTheChipsWidthThroughout)
{
    std::ostringstream out;
    ProgressLine progress(out, true);
    progress.setChipSize(4u << 20);
    progress.begin("Reading", 4u << 20);
    progress.pumpEvents();
    progress.showProgress(0, 0x63);
    progress.showData(0x55);
    progress.breakLine();
    const std::string line = lastLine(out.str());
    EXPECT_EQ(line.rfind("Reading        0%  000063", 0), 0u) << line;
}

} // namespace
