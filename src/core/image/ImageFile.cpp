#include "ImageFile.h"

#include "ImageCodec.h"
#include "InputFile.h"
#include "RecordsNamedRawError.h"

namespace {

std::string recordsName(ImageFormat format)
{
    return format == ImageFormat::IntelHex ? "Intel HEX records" : "S-records";
}

} // namespace

ImageFormat ImageFile::formatOf(const std::string &name, std::optional<ImageFormat> chosen)
{
    return chosen ? *chosen : imageFormatForFile(name);
}

std::vector<uint8_t> ImageFile::read(const std::string &name, std::optional<ImageFormat> chosen,
                                     std::optional<uint64_t> limit, Source source)
{
    const std::vector<uint8_t> bytes =
        source == Source::RegularOnly ? InputFile::readRegular(name) : InputFile::readAll(name);
    return ImageCodec::decode(bytes, formatOfInput(name, chosen, bytes), name, limit);
}

ImageFormat ImageFile::formatOfInput(const std::string &name, std::optional<ImageFormat> chosen,
                                     const std::vector<uint8_t> &contents)
{
    if (chosen)
        return *chosen;
    const std::optional<ImageFormat> records = recordFormatOf(contents);
    if (name == "-")
        return records.value_or(ImageFormat::Raw); // a stream has no suffix to go by
    const ImageFormat named = imageFormatForFile(name);
    if (named == ImageFormat::Raw && records)
        throw RecordsNamedRawError("'" + name + "' is named as a raw image but holds " + recordsName(*records)
                                       + ": nothing was read (a name ending in "
                                       + (*records == ImageFormat::IntelHex ? ".hex" : ".srec")
                                       + " reads the records)",
                                   *records);
    return named;
}

std::vector<uint8_t> ImageFile::encode(const std::string &name, std::optional<ImageFormat> chosen,
                                       const std::vector<uint8_t> &image)
{
    return ImageCodec::encode(image, formatOf(name, chosen), sRecordAddressBytes(name));
}
