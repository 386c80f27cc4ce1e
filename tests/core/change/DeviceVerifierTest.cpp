#include "ChangeRecord.h"
#include "DeviceVerifier.h"
#include "ImageFit.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceVerifierTest, ExpectedImageOfAWriteIsCutOrPaddedWithFF)
{
    const std::vector<uint8_t> image{1, 2, 3};
    EXPECT_EQ(DeviceVerifier::expectedAfterWrite(image, 5), (std::vector<uint8_t>{1, 2, 3, 0xFF, 0xFF}));
    EXPECT_EQ(DeviceVerifier::expectedAfterWrite(image, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(DeviceVerifier::expectedAfterWrite({}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(DeviceVerifier::expectedAfterFill(0x00, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(DeviceVerifierTest, CountsDifferencesAndReportsTheFirst)
{
    std::vector<uint8_t> expected(256, 0x55);
    std::vector<uint8_t> actual = expected;
    EXPECT_TRUE(DeviceVerifier::compare(expected, actual).ok());

    for (size_t address = 0x40; address < 0x40 + 12; ++address)
        actual[address] = 0xFF;
    const VerifyResult result = DeviceVerifier::compare(expected, actual);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.differences, 12u);
    EXPECT_EQ(result.firstAddress, 0x40u);
    EXPECT_EQ(result.wrote, 0x55);
    EXPECT_EQ(result.read, 0xFF);
    EXPECT_EQ(DeviceVerifier::message(result),
              "Verify failed: 12 bytes differ, first at 0040: wrote 55, read FF.");
}

TEST(DeviceVerifierTest, MessageForOneByteOnALargeDevice)
{
    std::vector<uint8_t> expected(2048, 0xFF);
    std::vector<uint8_t> actual = expected;
    actual[0x7FF] = 0x0a;
    EXPECT_EQ(DeviceVerifier::message(DeviceVerifier::compare(expected, actual)),
              "Verify failed: 1 byte differs, first at 07FF: wrote FF, read 0A.");
    EXPECT_THROW(DeviceVerifier::compare(expected, {}), std::invalid_argument);
}

// The stop, the read-back and the image check of one chip write its addresses with one width,
// as many digits as its last address needs: a 4 MB flash once read "stopped at 06400" beside
// "first at 03E8", a 128 KB 25LC1024 "00000h" beside "0000". A chip over 16 MB, whose
// addresses take four bytes, writes all eight digits.
TEST(DeviceVerifierTest, EveryReportOfOneChipWritesItsAddressesOneWidth)
{
    const struct {
        uint32_t size;
        const char *stop;
        const char *verify;
        const char *fit;
    } cases[] = {
        {256, "Writing stopped at 0064: the chip was left partly changed (0000 to 0067 may hold the new image, "
              "0068 to 00FF FF (erased))",
         "first at 0032", "the bytes from 0100 on"},
        {128u << 10, "Writing stopped at 06400: the chip was left partly changed (00000 to 06403 may hold the new "
                     "image, 06404 to 1FFFF FF (erased))",
         "first at 003E8", "the bytes from 20000 on"},
        {4u << 20, "Writing stopped at 006400: the chip was left partly changed (000000 to 006403 may hold the new "
                   "image, 006404 to 3FFFFF FF (erased))",
         "first at 0003E8", "the bytes from 400000 on"},
        // Over 16 MB, a 4-byte address: all eight digits.
        {32u << 20, "Writing stopped at 00006400: the chip was left partly changed (00000000 to 00006403 may hold the "
                    "new image, 00006404 to 01FFFFFF FF (erased))",
         "first at 000003E8", "the bytes from 02000000 on"},
    };
    for (const auto &chip : cases) {
        SCOPED_TRACE(chip.size);
        ChangeRecord record(chip.size);
        record.beginChange("Writing", "the new image", "FF (erased)");
        record.sent(chip.size > 256 ? 0x6400 : 0x64, 4);
        EXPECT_EQ(record.stopped().substr(0, std::string(chip.stop).size()), chip.stop);

        std::vector<uint8_t> expected(chip.size, 0xFF);
        std::vector<uint8_t> actual = expected;
        actual[chip.size > 256 ? 0x3E8 : 0x32] = 0;
        EXPECT_NE(DeviceVerifier::message(DeviceVerifier::compare(expected, actual)).find(chip.verify),
                  std::string::npos)
            << DeviceVerifier::message(DeviceVerifier::compare(expected, actual));

        const std::string fit = ImageFit::problem(std::vector<uint8_t>(chip.size + 1), chip.size, "chip", "'a.bin'",
                                                  ImageFit::Use::Write);
        EXPECT_NE(fit.find(chip.fit), std::string::npos) << fit;
    }
}

} // namespace
