#include "ImageCodec.h"

#include "IntelHexCodec.h"
#include "SRecordCodec.h"

std::vector<uint8_t> ImageCodec::decode(const std::vector<uint8_t> &file, ImageFormat format,
                                        const std::string &fileName, std::optional<uint64_t> limit)
{
    switch (format) {
    case ImageFormat::IntelHex:
        return IntelHexCodec::decode(file, fileName, limit.value_or(largestImage));
    case ImageFormat::SRecord:
        return SRecordCodec::decode(file, fileName, limit.value_or(largestImage));
    case ImageFormat::Raw:
        break;
    }
    return file;
}

std::vector<uint8_t> ImageCodec::encode(const std::vector<uint8_t> &image, ImageFormat format,
                                        unsigned sRecordAddressBytes)
{
    switch (format) {
    case ImageFormat::IntelHex:
        return IntelHexCodec::encode(image);
    case ImageFormat::SRecord:
        return SRecordCodec::encode(image, sRecordAddressBytes);
    case ImageFormat::Raw:
        break;
    }
    return image;
}
