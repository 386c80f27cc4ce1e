#include "ImageCodec.h"
#include "ImageFile.h"
#include "SrecCat.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>


// Our files read by srec_cat, and srec_cat's files read by us: two implementations of the
// formats that share no code must agree byte for byte.
namespace {

using TestFiles::contents;
using TestFiles::writeFile;
using TestFiles::randomImage;

const char *srecCatName(ImageFormat format)
{
    return format == ImageFormat::IntelHex ? "-intel" : "-motorola";
}

class ImageCodecSrecCatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SrecCat::installed())
            GTEST_SKIP() << "srec_cat is not installed (Debian package srecord): "
                            "no check against an independent reader and writer";
    }

    // srec_cat's binary output starts at the lowest address named: pieces start at 0 here.
    std::vector<uint8_t> srecCatToBinary(const std::string &file, ImageFormat format)
    {
        const std::string binary = folder_.file("out.bin");
        EXPECT_EQ(SrecCat::run({file, srecCatName(format), "-o", binary, "-binary"}), "") << file;
        return contents(binary);
    }

    TempFolder folder_;
};

TEST_F(ImageCodecSrecCatTest, SrecCatReadsOurFilesBackToTheImage)
{
    for (ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
        for (size_t size : {size_t(100), size_t(2048), size_t(256 * 1024)}) {
            const std::vector<uint8_t> image = randomImage(size, static_cast<unsigned>(size));
            const std::string file = folder_.file("image." + imageFormatName(format));
            writeFile(file, ImageCodec::encode(image, format));
            EXPECT_EQ(srecCatToBinary(file, format), image) << imageFormatName(format) << " " << size;
        }
    }
}

// The kinds of record ("S1", "S9" ...) a file holds.
std::set<std::string> recordKinds(const std::vector<uint8_t> &file)
{
    std::istringstream lines(std::string(file.begin(), file.end()));
    std::set<std::string> kinds;
    for (std::string line; std::getline(lines, line);)
        kinds.insert(line.substr(0, 2));
    return kinds;
}

// The suffix says how wide the addresses are (S3 records with an S7 end for .s37), unless the
// image needs wider ones; srec_cat reads every one of them back to the image.
TEST_F(ImageCodecSrecCatTest, SRecordFilesHoldTheRecordsTheirSuffixNames)
{
    const struct {
        const char *name;
        size_t size;
        std::set<std::string> kinds;
    } cases[] = {
        {"image.s37", 2048, {"S0", "S3", "S5", "S7"}},
        {"image.s28", 2048, {"S0", "S2", "S5", "S8"}},
        {"image.s19", 2048, {"S0", "S1", "S5", "S9"}},
        {"image.srec", 2048, {"S0", "S1", "S5", "S9"}},
        {"image.s19", 256 * 1024, {"S0", "S2", "S5", "S8"}},
        {"image.s37", 256 * 1024, {"S0", "S3", "S5", "S7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        const std::vector<uint8_t> image = randomImage(c.size, 3);
        const std::string file = folder_.file(c.name);
        writeFile(file, ImageFile::encode(file, std::nullopt, image));
        EXPECT_EQ(recordKinds(contents(file)), c.kinds);
        EXPECT_EQ(srecCatToBinary(file, ImageFormat::SRecord), image);
    }
}

struct WrittenCase {
    ImageFormat format;
    std::vector<std::string> options; // srec_cat's output options after the format
};

TEST_F(ImageCodecSrecCatTest, WeReadSrecCatsFilesWithTheirHoles)
{
    const std::vector<uint8_t> low = randomImage(100, 1);
    const std::vector<uint8_t> high = randomImage(256 * 1024, 2);
    writeFile(folder_.file("low.bin"), low);
    writeFile(folder_.file("high.bin"), high);
    // low at 0100, high at 20000: FF below, between and nowhere after.
    std::vector<uint8_t> expected(0x20000 + high.size(), 0xFF);
    std::copy(low.begin(), low.end(), expected.begin() + 0x100);
    std::copy(high.begin(), high.end(), expected.begin() + 0x20000);

    const WrittenCase cases[] = {
        {ImageFormat::IntelHex, {}},
        {ImageFormat::IntelHex, {"-obs=255", "-crlf"}},
        {ImageFormat::SRecord, {}},
        {ImageFormat::SRecord, {"-address-length=4", "-crlf"}},
    };
    for (const WrittenCase &c : cases) {
        const std::string file = folder_.file("written");
        std::vector<std::string> arguments{folder_.file("low.bin"), "-binary", "-offset", "0x100",
                                           folder_.file("high.bin"), "-binary", "-offset", "0x20000",
                                           "-o", file, srecCatName(c.format)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SrecCat::run(arguments);
        EXPECT_EQ(ImageCodec::decode(contents(file), c.format, "written", 0x80000), expected)
            << srecCatName(c.format) << " " << c.options.size();
    }
}

} // namespace
