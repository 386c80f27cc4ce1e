#include "SimSpiFlash.h"
#include "SimSpiFlashSheet.h"
#include "SimSpiMaster.h"
#include "SpiDetectReport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

std::string reportOn(const SimSpiFlashSheet &sheet, uint8_t status = 0)
{
    auto chip = std::make_shared<SimSpiFlash>(sheet);
    chip->setStatus(status);
    SimSpiMaster master(chip);
    std::ostringstream out;
    SpiDetectReport::print(out, master);
    return out.str();
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// A chip with a W25Q32's ID whose SFDP table describes 8 MB: the two lines are not left to
// contradict each other; the report says which size --device W25Q32 would go by.
TEST(SpiDetectReportTest, AnIdAndAnSfdpSizeThatDisagreeAreSaidToDisagree)
{
    SimSpiFlashSheet relabelled = SimSpiFlashSheet::byName("W25Q32");
    relabelled.size = 8u << 20;
    const std::string report = reportOn(relabelled);
    EXPECT_TRUE(contains(report, "a W25Q32\n")) << report;
    EXPECT_TRUE(contains(report, "SPI SFDP (JESD216 table 1.6): 8 MB")) << report;
    EXPECT_TRUE(contains(report, "SPI size: the chip table and the chip disagree: a W25Q32 holds 4 MB, its SFDP "
                                 "table says 8 MB. --device W25Q32 goes by the chip table's 4 MB and would reach "
                                 "only the first 4 MB of the chip; --device spi-flash goes by SFDP's 8 MB\n"))
        << report;

    relabelled.size = 2u << 20;
    EXPECT_TRUE(contains(reportOn(relabelled), "would run past the chip's end")) << reportOn(relabelled);
    EXPECT_FALSE(contains(reportOn(SimSpiFlashSheet::byName("W25Q32")), "disagree"));
}

// A read that fails mid-line once left its "SPI " in front of the next line: "SPI SPI SFDP".
TEST(SpiDetectReportTest, AChipWithoutSfdpGetsOneWholeLine)
{
    const std::string report = reportOn(SimSpiFlashSheet::byName("M25P20"));
    EXPECT_FALSE(contains(report, "SPI SPI")) << report;
    EXPECT_TRUE(contains(report, "\nSPI SFDP: none usable (the chip has no SFDP table")) << report;
}

// An SST26's status register protects nothing; its Block Protection Register does, and says so.
TEST(SpiDetectReportTest, AnSst26SaysWhatItsBlockProtectionLocks)
{
    const std::string report = reportOn(SimSpiFlashSheet::byName("SST26VF064B"));
    EXPECT_TRUE(contains(report, "SPI block protection: its Block Protection Register (5555FF")) << report;
    EXPECT_TRUE(contains(report, "--unprotect")) << report;
}

// One ID, several parts: detect lists them and what a change would do differently on each; the
// SFDP table tells the MX25L1606E from the parts before it.
TEST(SpiDetectReportTest, EveryPartAnIdMayBeIsListedWithWhatDiffers)
{
    const std::string older = reportOn(SimSpiFlashSheet::byName("MX25L1605D"));
    EXPECT_TRUE(contains(older, "SPI JEDEC ID: C2 20 15 (Macronix), the MX25L1605D or the MX25L1605, which differ in "
                                "what a change uses (erase: the MX25L1605D's 4 KB (20h), 64 KB (D8h), the "
                                "MX25L1605's 64 KB (D8h); protection: the MX25L1605D's bits 3Ch, lock 80h, the "
                                "MX25L1605's bits 1Ch, lock 80h): name the part printed on the chip with --device"))
        << older;
    EXPECT_FALSE(contains(older, "size:")) << older;
    SimSpiFlashSheet successor = SimSpiFlashSheet::byName("MX25L1605D");
    successor.hasSfdp = true;
    EXPECT_TRUE(contains(reportOn(successor), "SPI JEDEC ID: C2 20 15 (Macronix), a MX25L1606E\n")) << reportOn(successor);
}
