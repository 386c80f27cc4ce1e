#include "SRecordCodec.h"

#include "HexDigits.h"
#include "ImageBuilder.h"
#include "RecordReader.h"
#include "RecordWriter.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

constexpr size_t bytesPerLine = 16;
constexpr char headerText[] = "kavlet";

struct Record {
    int type;
    uint64_t address;
    std::vector<uint8_t> data;
};

// Bytes of the address field for each record type S0..S9; 0 for the reserved S4.
constexpr size_t addressSizes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// The ones' complement of the low byte of the sum of count, address and data.
uint8_t checksumOf(const std::vector<uint8_t> &bytes, size_t count)
{
    const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    return static_cast<uint8_t>(~sum);
}

int recordType(const RecordReader &reader)
{
    const std::string &line = reader.line();
    if (line.size() < 2 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
        reader.fail("not an S-record (a record starts with S and a type digit)");
    const int type = line[1] - '0';
    if (addressSizes[type] == 0)
        reader.fail("unknown record type S" + std::to_string(type));
    return type;
}

// Type, then count, address, data and checksum; the count covers all bytes after itself.
Record parseRecord(const RecordReader &reader)
{
    const int type = recordType(reader);
    const std::vector<uint8_t> bytes = reader.bytesFrom(2);
    const size_t addressSize = addressSizes[type];
    if (bytes.empty() || bytes.size() != bytes[0] + 1u || bytes.size() < addressSize + 2)
        reader.fail("the record's count does not match its bytes");
    const uint8_t expected = checksumOf(bytes, bytes.size() - 1);
    if (bytes.back() != expected)
        reader.fail("bad checksum " + hexDigits(bytes.back(), 2) + ", the record's bytes give "
                    + hexDigits(expected, 2));
    const auto addressEnd = bytes.begin() + 1 + static_cast<std::ptrdiff_t>(addressSize);
    const uint64_t address = std::accumulate(bytes.begin() + 1, addressEnd, uint64_t(0),
                                             [](uint64_t value, uint8_t byte) { return value << 8 | byte; });
    return {type, address, std::vector<uint8_t>(addressEnd, bytes.end() - 1)};
}

void putData(const RecordReader &reader, ImageBuilder &image, const Record &record)
{
    const std::string refusal = image.refusal(record.address, record.data.data(), record.data.size());
    if (!refusal.empty() && !image.fits(record.address, record.data.size()))
        reader.failTooLarge(refusal);
    if (!refusal.empty())
        reader.fail(refusal);
    image.put(record.address, record.data.data(), record.data.size());
}

// A count record holds the number of data records before it, cut to its field's width.
void checkCount(const RecordReader &reader, const Record &record, uint64_t dataRecords)
{
    const uint64_t mask = record.type == 5 ? 0xFFFF : 0xFFFFFF;
    if (record.address != (dataRecords & mask))
        reader.fail("the count record says " + std::to_string(record.address)
                    + " data records, the file has " + std::to_string(dataRecords) + " before it");
}

void writeRecord(RecordWriter &out, int type, uint64_t address, const std::vector<uint8_t> &data)
{
    const size_t addressSize = addressSizes[type];
    std::vector<uint8_t> bytes;
    bytes.reserve(addressSize + data.size() + 2);
    bytes.push_back(static_cast<uint8_t>(addressSize + data.size() + 1));
    for (size_t shift = addressSize * 8; shift > 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(address >> (shift - 8)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(checksumOf(bytes, bytes.size()));
    out.write("S" + std::to_string(type), bytes);
}

// S1, S2 or S3: the widest of what was asked and what the image's addresses need.
int dataType(size_t imageSize, unsigned addressBytes)
{
    const int needed = imageSize <= 0x10000 ? 1 : imageSize <= 0x1000000 ? 2 : 3;
    return std::max(needed, static_cast<int>(addressBytes) - 1);
}

void writeCount(RecordWriter &out, uint64_t dataRecords)
{
    if (dataRecords <= 0xFFFF)
        writeRecord(out, 5, dataRecords, {});
    else if (dataRecords <= 0xFFFFFF)
        writeRecord(out, 6, dataRecords, {});
}

} // namespace

std::vector<uint8_t> SRecordCodec::decode(const std::vector<uint8_t> &text, const std::string &fileName,
                                          uint64_t limit)
{
    RecordReader reader(text, fileName);
    ImageBuilder image(limit);
    uint64_t dataRecords = 0;
    bool counted = false; // the last record counted the data before it
    while (reader.nextLine()) {
        const Record record = parseRecord(reader);
        counted = record.type == 5 || record.type == 6;
        switch (record.type) {
        case 1:
        case 2:
        case 3:
            putData(reader, image, record);
            ++dataRecords;
            break;
        case 5:
        case 6:
            checkCount(reader, record, dataRecords);
            break;
        case 7:
        case 8:
        case 9:
            // Its start address means nothing to a memory chip; that it is there, and last, does.
            if (const int endLine = reader.lineNumber(); reader.nextLine())
                reader.fail("more records after the end record (S" + std::to_string(record.type) + ") on line "
                            + std::to_string(endLine) + " (two files joined into one?)");
            return image.take();
        default:
            break; // the header
        }
    }
    // Without a start address there is no end record to write; a count record at the end still
    // shows that no data record was lost.
    if (counted)
        return image.take();
    reader.failFile("no end record (S7, S8 or S9) and no count record (S5, S6) after the last data; the file may "
                    "be cut short");
}

std::vector<uint8_t> SRecordCodec::encode(const std::vector<uint8_t> &image, unsigned addressBytes)
{
    RecordWriter out;
    writeRecord(out, 0, 0, std::vector<uint8_t>(std::begin(headerText), std::end(headerText) - 1));
    const int type = dataType(image.size(), addressBytes);
    uint64_t dataRecords = 0;
    for (size_t address = 0; address < image.size(); address += bytesPerLine, ++dataRecords) {
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(address);
        const auto to = from + static_cast<std::ptrdiff_t>(std::min(bytesPerLine, image.size() - address));
        writeRecord(out, type, address, std::vector<uint8_t>(from, to));
    }
    writeCount(out, dataRecords);
    writeRecord(out, 10 - type, 0, {}); // S9 ends S1 files, S8 S2, S7 S3
    return out.take();
}
