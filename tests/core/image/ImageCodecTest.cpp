#include "ImageCodec.h"
#include "ImageFileError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>


namespace {

using TestFiles::randomImage;

std::vector<uint8_t> bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

std::string textOf(const std::vector<uint8_t> &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// FF everywhere, with the given bytes at their addresses.
std::vector<uint8_t> imageWith(size_t size, const std::vector<std::pair<size_t, std::vector<uint8_t>>> &pieces)
{
    std::vector<uint8_t> image(size, 0xFF);
    for (const auto &[address, bytes] : pieces)
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(address));
    return image;
}

std::string decodeError(ImageFormat format, const std::string &text, std::optional<uint64_t> limit = {})
{
    try {
        ImageCodec::decode(bytesOf(text), format, "image.hex", limit);
    } catch (const ImageFileError &error) {
        return error.what();
    }
    return "no error";
}

TEST(ImageCodecTest, RawPassesThroughWhateverItHolds)
{
    const std::vector<uint8_t> bytes = bytesOf(":00000001FF\nS9030000FC\n\xff\x00 tail");
    EXPECT_EQ(ImageCodec::decode(bytes, ImageFormat::Raw, "image.bin", 4), bytes);
    EXPECT_EQ(ImageCodec::encode(bytes, ImageFormat::Raw), bytes);
    EXPECT_TRUE(ImageCodec::decode({}, ImageFormat::Raw, "empty.bin").empty());
}

TEST(ImageCodecTest, IntelHexStartsAtZeroAndFillsHolesWithFF)
{
    const std::string file = ":0400100001020304E2\n"
                             ":02002000AABB79\n"
                             ":00000001FF\n";
    EXPECT_EQ(ImageCodec::decode(bytesOf(file), ImageFormat::IntelHex, "image.hex"),
              imageWith(0x22, {{0x10, {1, 2, 3, 4}}, {0x20, {0xAA, 0xBB}}}));
}

TEST(ImageCodecTest, IntelHexUpperAddressRecordsReachPast64K)
{
    const std::vector<uint8_t> expected = imageWith(0x10002, {{0x10, {1, 2, 3, 4}}, {0x10000, {0x11, 0x22}}});
    const std::string linear = ":0400100001020304E2\n"
                               ":020000040001F9\n" // upper 16 bits 0001
                               ":020000001122CB\n"
                               ":00000001FF\n";
    const std::string segment = ":0400100001020304E2\n"
                                ":020000021000EC\n" // segment 1000, 16 times that
                                ":020000001122CB\n"
                                ":00000001FF\n";
    EXPECT_EQ(ImageCodec::decode(bytesOf(linear), ImageFormat::IntelHex, "image.hex"), expected);
    EXPECT_EQ(ImageCodec::decode(bytesOf(segment), ImageFormat::IntelHex, "image.hex"), expected);
}

TEST(ImageCodecTest, IntelHexIgnoresStartAddressesLineEndsCaseAndAByteOrderMark)
{
    const std::string file = "\xEF\xBB\xBF\r\n"
                             "  :0400000300001234B3\r\n"
                             ":02000000dead73\r\n"
                             ":0400000500001234B1 \r\n"
                             ":00000001FF\r\n"
                             "\r\n";
    EXPECT_EQ(ImageCodec::decode(bytesOf(file), ImageFormat::IntelHex, "image.hex"),
              (std::vector<uint8_t>{0xDE, 0xAD}));
    EXPECT_TRUE(ImageCodec::decode(bytesOf(":00000001FF"), ImageFormat::IntelHex, "image.hex").empty());
}

TEST(ImageCodecTest, SRecordsOfEveryAddressWidth)
{
    const std::string file = "S00600004844521B\n"  // header "HDR"
                             "S107001001020304DE\n" // S1 at 0010
                             "s20601000055663d\n"   // S2 at 010000, lower case
                             "S30600010002777F\n"   // S3 at 00010002
                             "S5030003F9\n"         // 3 data records
                             "S70500000000FA\n";
    EXPECT_EQ(ImageCodec::decode(bytesOf(file), ImageFormat::SRecord, "image.s19"),
              imageWith(0x10003, {{0x10, {1, 2, 3, 4}}, {0x10000, {0x55, 0x66, 0x77}}}));
    // A byte-order mark before the first record, a record repeating what is there, and a count
    // record to close the file where there is no start address, as srec_cat writes it.
    EXPECT_EQ(ImageCodec::decode(bytesOf("\xEF\xBB\xBFS107001001020304DE\nS10500120304E1\nS5030002FA\n"),
                                 ImageFormat::SRecord, "image.s19"),
              imageWith(0x14, {{0x10, {1, 2, 3, 4}}}));
}

struct ErrorCase {
    ImageFormat format;
    std::string file;
    std::optional<uint64_t> limit;
    std::string message;
};

TEST(ImageCodecTest, ErrorsNameTheFileAndTheLine)
{
    const ErrorCase cases[] = {
        {ImageFormat::IntelHex, ":0400100001020304E2\n\n:02002000AABB78\n", {},
         "image.hex: line 3: bad checksum 78, the record's bytes give 79"},
        {ImageFormat::IntelHex, "S107001001020304DE\n", {},
         "image.hex: line 1: not an Intel HEX record (a record starts with ':')"},
        {ImageFormat::IntelHex, ":0400100001020304\n", {},
         "image.hex: line 1: the record's length does not match its byte count"},
        {ImageFormat::IntelHex, ":0400100001020304E2F\n", {}, "image.hex: line 1: odd number of hex digits"},
        {ImageFormat::IntelHex, "  :04001000010G0304E2\n", {}, "image.hex: line 1: not a hex digit in column 15"},
        {ImageFormat::IntelHex, ":00000006FA\n", {}, "image.hex: line 1: unknown record type 06"},
        {ImageFormat::IntelHex, ":0400000401000000F7\n", {},
         "image.hex: line 1: an address record holds 2 bytes, this one 4"},
        {ImageFormat::IntelHex, ":0400100001020304E2\n", {}, "image.hex: no end-of-file record; the file may be cut short"},
        {ImageFormat::IntelHex, "", {}, "image.hex: no end-of-file record; the file may be cut short"},
        {ImageFormat::IntelHex, ":1000F800000102030405060708090A0B0C0D0E0F80\n", 256,
         "image.hex: line 1: data reaches address 0107, past the 256 bytes available"},
        {ImageFormat::IntelHex, ":0400100001020304E2\n:020000040100F9\n:02000000dead73\n", {},
         "image.hex: line 3: data reaches address 1000001, past the 16 MB available"},
        {ImageFormat::SRecord, "S107001001020304DF\n", {},
         "image.hex: line 1: bad checksum DF, the record's bytes give DE"},
        {ImageFormat::SRecord, ":0400100001020304E2\n", {},
         "image.hex: line 1: not an S-record (a record starts with S and a type digit)"},
        {ImageFormat::SRecord, "S4030000FC\n", {}, "image.hex: line 1: unknown record type S4"},
        {ImageFormat::SRecord, "S10700100102030405DE\n", {},
         "image.hex: line 1: the record's count does not match its bytes"},
        {ImageFormat::SRecord, "S00600004844521B\nS3030000FC\nS804000000FB\n", {},
         "image.hex: line 2: the record's count does not match its bytes"},
        {ImageFormat::SRecord, "S107001001020304DE\nS5030002FA\n", {},
         "image.hex: line 2: the count record says 2 data records, the file has 1 before it"},
        {ImageFormat::SRecord, "S00600004844521B\nS11300F8000102030405060708090A0B0C0D0E0F7C\n", 256,
         "image.hex: line 2: data reaches address 0107, past the 256 bytes available"},
        // Not whole: cut short, joined, contradicting itself.
        {ImageFormat::SRecord, "S107001001020304DE\n", {},
         "image.hex: no end record (S7, S8 or S9) and no count record (S5, S6) after the last data; "
         "the file may be cut short"},
        {ImageFormat::SRecord, "S107001001020304DE\nS5030001FB\nS107001001020304DE\n", {},
         "image.hex: no end record (S7, S8 or S9) and no count record (S5, S6) after the last data; "
         "the file may be cut short"},
        {ImageFormat::SRecord, "S107001001020304DE\nS9030000FC\n\nS1050012AABB83\nS9030000FC\n", {},
         "image.hex: line 4: more records after the end record (S9) on line 2 (two files joined into one?)"},
        {ImageFormat::SRecord, "S107001001020304DE\nS1050012AABB83\nS9030000FC\n", {},
         "image.hex: line 2: address 000012 is given AA here and 03 by an earlier record"},
        {ImageFormat::IntelHex, ":0400100001020304E2\n:00000001FF\n:02001200AABB87\n:00000001FF\n", {},
         "image.hex: line 3: more records after the end-of-file record on line 2 (two files joined into one?)"},
        {ImageFormat::IntelHex, ":00000001FF\nanything at all\n", {},
         "image.hex: line 2: more records after the end-of-file record on line 1 (two files joined into one?)"},
        {ImageFormat::IntelHex, ":0400100001020304E2\n:020012000304E5\n:02001200AABB87\n:00000001FF\n", {},
         "image.hex: line 3: address 000012 is given AA here and 03 by an earlier record"},
        // Addresses as wide as the chip's last one, whatever the address: no chip, 16 MB of them.
        {ImageFormat::IntelHex, ":020012000304E5\n:02001200AABB87\n:00000001FF\n", 256,
         "image.hex: line 2: address 0012 is given AA here and 03 by an earlier record"},
        {ImageFormat::IntelHex, ":020012000304E5\n:02001200AABB87\n:00000001FF\n", 128u << 10,
         "image.hex: line 2: address 00012 is given AA here and 03 by an earlier record"},
    };
    for (const ErrorCase &c : cases)
        EXPECT_EQ(decodeError(c.format, c.file, c.limit), c.message) << c.file;
}

TEST(ImageCodecTest, DataThatEndsAtTheLimitFits)
{
    const std::string file = ":1000F800000102030405060708090A0B0C0D0E0F80\n:00000001FF\n";
    EXPECT_EQ(ImageCodec::decode(bytesOf(file), ImageFormat::IntelHex, "image.hex", 0x108).size(), 0x108u);
}

// A record that carries no data names no address: not past the chip's end, and not making the
// image any longer. A Ctrl-Z after the last record, as old DOS tools end a text, is no record;
// one followed by more records is still a second file joined on.
TEST(ImageCodecTest, RecordsWithoutDataAndATrailingCtrlZAreNothing)
{
    const std::string data = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    std::vector<uint8_t> sixteen(16);
    for (size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = static_cast<uint8_t>(i);
    const struct {
        ImageFormat format;
        std::string file;
    } fine[] = {
        {ImageFormat::IntelHex, data + ":007FF00091\n:00000001FF\n"},   // no data at 7FF0, past the chip
        {ImageFormat::IntelHex, data + ":00010000FF\n:00000001FF\n"},   // no data at 0100, within it
        {ImageFormat::IntelHex, data + ":00000001FF\r\n\x1A"},
        {ImageFormat::IntelHex, data + ":00000001FF\x1A\x1A\r\n"},
        {ImageFormat::SRecord, "S1130000000102030405060708090A0B0C0D0E0F74\nS1037FF08D\nS9030000FC\n\x1A"},
    };
    for (const auto &c : fine)
        EXPECT_EQ(ImageCodec::decode(bytesOf(c.file), c.format, "image.hex", 0x800), sixteen) << c.file;
    EXPECT_EQ(decodeError(ImageFormat::IntelHex, data + ":00000001FF\n\x1A" + data + ":00000001FF\n"),
              "image.hex: line 3: more records after the end-of-file record on line 2 (two files joined into one?)");
}

TEST(ImageCodecTest, IntelHexOutputByHand)
{
    std::vector<uint8_t> image(20);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(textOf(ImageCodec::encode(image, ImageFormat::IntelHex)),
              ":10000000000102030405060708090A0B0C0D0E0F78\n"
              ":0400100010111213A6\n"
              ":00000001FF\n");
    EXPECT_EQ(textOf(ImageCodec::encode({}, ImageFormat::IntelHex)), ":00000001FF\n");
}

TEST(ImageCodecTest, SRecordOutputByHand)
{
    std::vector<uint8_t> image(16);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    const std::string text = textOf(ImageCodec::encode(image, ImageFormat::SRecord));
    EXPECT_EQ(text.substr(text.find('\n') + 1), "S1130000000102030405060708090A0B0C0D0E0F74\n"
                                                "S5030001FB\n"
                                                "S9030000FC\n");
    EXPECT_EQ(text.substr(0, 2), "S0");
}

// Lines of the encoded image that start with `prefix`.
size_t linesStartingWith(const std::vector<uint8_t> &file, const std::string &prefix)
{
    const std::string text = textOf(file);
    size_t count = 0;
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1)
        count += text.compare(start, prefix.size(), prefix) == 0;
    return count;
}

TEST(ImageCodecTest, UpperAddressesOnlyWhereTheImagePasses64K)
{
    const std::vector<uint8_t> full = randomImage(0x10000, 1);
    const std::vector<uint8_t> over = randomImage(0x10001, 2);
    EXPECT_EQ(linesStartingWith(ImageCodec::encode(full, ImageFormat::IntelHex), ":02000004"), 0u);
    const std::vector<uint8_t> hex = ImageCodec::encode(over, ImageFormat::IntelHex);
    EXPECT_EQ(linesStartingWith(hex, ":020000040000FA"), 1u);
    EXPECT_EQ(linesStartingWith(hex, ":020000040001F9"), 1u);
    EXPECT_EQ(linesStartingWith(hex, ":01000000"), 1u); // the last byte, alone at 10000

    const std::vector<uint8_t> s1 = ImageCodec::encode(full, ImageFormat::SRecord);
    EXPECT_EQ(linesStartingWith(s1, "S1"), 0x1000u);
    EXPECT_EQ(linesStartingWith(s1, "S2") + linesStartingWith(s1, "S3"), 0u);
    EXPECT_EQ(linesStartingWith(s1, "S5031000EC") + linesStartingWith(s1, "S9"), 2u);
    const std::vector<uint8_t> s2 = ImageCodec::encode(over, ImageFormat::SRecord);
    EXPECT_EQ(linesStartingWith(s2, "S2"), 0x1001u);
    EXPECT_EQ(linesStartingWith(s2, "S1"), 0u);
    EXPECT_EQ(linesStartingWith(s2, "S8"), 1u);
}

TEST(ImageCodecTest, OutputLinesEndInLineFeedAlone)
{
    for (ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
        const std::string text = textOf(ImageCodec::encode(randomImage(100, 3), format));
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find("\n\n"), std::string::npos);
    }
}

TEST(ImageCodecTest, DecodeGivesBackWhatEncodeWrote)
{
    for (ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
        for (size_t size : {size_t(0), size_t(1), size_t(17), size_t(0x10000), size_t(0x10011), size_t(0x1000001)}) {
            const std::vector<uint8_t> image = randomImage(size, static_cast<unsigned>(size));
            EXPECT_EQ(ImageCodec::decode(ImageCodec::encode(image, format), format, "x", size), image)
                << imageFormatName(format) << " " << size;
        }
    }
}

} // namespace
