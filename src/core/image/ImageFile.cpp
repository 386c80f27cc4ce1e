#include "ImageFile.h"

#include "ImageCodec.h"
#include "InputFile.h"

ImageFormat ImageFile::formatOf(const std::string &name, std::optional<ImageFormat> chosen)
{
    return chosen ? *chosen : imageFormatForFile(name);
}

std::vector<uint8_t> ImageFile::read(const std::string &name, std::optional<ImageFormat> chosen,
                                     std::optional<uint64_t> limit, Source source)
{
    const std::vector<uint8_t> bytes =
        source == Source::RegularOnly ? InputFile::readRegular(name) : InputFile::readAll(name);
    return ImageCodec::decode(bytes, formatOf(name, chosen), name, limit);
}

std::vector<uint8_t> ImageFile::encode(const std::string &name, std::optional<ImageFormat> chosen,
                                       const std::vector<uint8_t> &image)
{
    return ImageCodec::encode(image, formatOf(name, chosen));
}
