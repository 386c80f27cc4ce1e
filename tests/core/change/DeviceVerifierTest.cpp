#include "DeviceVerifier.h"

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

} // namespace
