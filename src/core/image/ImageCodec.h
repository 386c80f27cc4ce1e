#pragma once

#include "ImageFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Turns the bytes of an image file into the image it describes and back. An image runs
// from address 0; byte N is what device address N holds.
class ImageCodec {
public:
    // The most a HEX or S-record file may name when the caller gives no limit.
    static constexpr uint64_t largestImage = 16 * 1024 * 1024;

    // Raw files come back unchanged, whatever their length. HEX and S-record files give
    // an image up to the highest address a data record names, with FF where none does.
    // `fileName` is only for messages; `limit` is the chip's size. Throws ImageFileError
    // ("image.hex: line 3: ...").
    static std::vector<uint8_t> decode(const std::vector<uint8_t> &file, ImageFormat format,
                                       const std::string &fileName,
                                       std::optional<uint64_t> limit = std::nullopt);

    // The whole image, every byte of it, as the format's records; lines end in LF. S-records
    // have at least sRecordAddressBytes (2 to 4) of address.
    static std::vector<uint8_t> encode(const std::vector<uint8_t> &image, ImageFormat format,
                                       unsigned sRecordAddressBytes = 2);
};
