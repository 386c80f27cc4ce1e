#include "IntelHexCodec.h"

#include "HexDigits.h"
#include "ImageBuilder.h"
#include "RecordReader.h"
#include "RecordWriter.h"

#include <algorithm>
#include <numeric>

namespace {

enum RecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

constexpr size_t bytesPerLine = 16;

struct Record {
    uint8_t type;
    uint16_t offset;
    std::vector<uint8_t> data;
};

// The checksum makes all bytes of a record, itself included, add up to 0 modulo 256.
uint8_t checksumOf(const std::vector<uint8_t> &bytes, size_t count)
{
    const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    return static_cast<uint8_t>(-sum);
}

// Length, offset (2), type, data, checksum.
Record parseRecord(const RecordReader &reader)
{
    if (reader.line()[0] != ':')
        reader.fail("not an Intel HEX record (a record starts with ':')");
    const std::vector<uint8_t> bytes = reader.bytesFrom(1);
    if (bytes.size() < 5 || bytes.size() != bytes[0] + 5u)
        reader.fail("the record's length does not match its byte count");
    const uint8_t expected = checksumOf(bytes, bytes.size() - 1);
    if (bytes.back() != expected)
        reader.fail("bad checksum " + hexDigits(bytes.back(), 2) + ", the record's bytes give "
                    + hexDigits(expected, 2));
    return {bytes[3], static_cast<uint16_t>(bytes[1] << 8 | bytes[2]),
            std::vector<uint8_t>(bytes.begin() + 4, bytes.end() - 1)};
}

uint64_t upperAddress(const RecordReader &reader, const Record &record, unsigned shift)
{
    if (record.data.size() != 2)
        reader.fail("an address record holds 2 bytes, this one " + std::to_string(record.data.size()));
    return static_cast<uint64_t>(record.data[0] << 8 | record.data[1]) << shift;
}

void putData(const RecordReader &reader, ImageBuilder &image, uint64_t address, const Record &record)
{
    const std::string refusal = image.refusal(address, record.data.data(), record.data.size());
    if (!refusal.empty() && !image.fits(address, record.data.size()))
        reader.failTooLarge(refusal);
    if (!refusal.empty())
        reader.fail(refusal);
    image.put(address, record.data.data(), record.data.size());
}

void writeRecord(RecordWriter &out, uint8_t type, uint16_t offset, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 5);
    bytes.push_back(static_cast<uint8_t>(data.size()));
    bytes.push_back(static_cast<uint8_t>(offset >> 8));
    bytes.push_back(static_cast<uint8_t>(offset));
    bytes.push_back(type);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(checksumOf(bytes, bytes.size()));
    out.write(":", bytes);
}

} // namespace

std::vector<uint8_t> IntelHexCodec::decode(const std::vector<uint8_t> &text, const std::string &fileName,
                                           uint64_t limit)
{
    RecordReader reader(text, fileName);
    ImageBuilder image(limit);
    uint64_t base = 0;
    while (reader.nextLine()) {
        const Record record = parseRecord(reader);
        switch (record.type) {
        case Data:
            putData(reader, image, base + record.offset, record);
            break;
        case EndOfFile:
            // Anything after it is not part of this image: another file joined on, most likely.
            if (const int endLine = reader.lineNumber(); reader.nextLine())
                reader.fail("more records after the end-of-file record on line " + std::to_string(endLine)
                            + " (two files joined into one?)");
            return image.take();
        case ExtendedSegmentAddress:
            base = upperAddress(reader, record, 4);
            break;
        case ExtendedLinearAddress:
            base = upperAddress(reader, record, 16);
            break;
        case StartSegmentAddress:
        case StartLinearAddress:
            break; // where a processor starts running means nothing to a memory chip
        default:
            reader.fail("unknown record type " + hexDigits(record.type, 2));
        }
    }
    reader.failFile("no end-of-file record; the file may be cut short");
}

std::vector<uint8_t> IntelHexCodec::encode(const std::vector<uint8_t> &image)
{
    RecordWriter out;
    const bool extended = image.size() > 0x10000;
    for (size_t address = 0; address < image.size(); address += bytesPerLine) {
        if (extended && address % 0x10000 == 0) {
            const auto upper = static_cast<uint16_t>(address >> 16);
            writeRecord(out, ExtendedLinearAddress, 0,
                        {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        }
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(address);
        const auto to = from + static_cast<std::ptrdiff_t>(std::min(bytesPerLine, image.size() - address));
        writeRecord(out, Data, static_cast<uint16_t>(address), std::vector<uint8_t>(from, to));
    }
    writeRecord(out, EndOfFile, 0, {});
    return out.take();
}
