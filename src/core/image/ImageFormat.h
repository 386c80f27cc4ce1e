#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How an image file lays out its bytes.
enum class ImageFormat {
    Raw, // byte N is device address N
    IntelHex,
    SRecord,
};

// Chosen by the file name's suffix, case-insensitive; anything unknown is raw.
ImageFormat imageFormatForFile(const std::string &fileName);

// The record format a file's text plainly is, by its first line that is not blank: a whole
// Intel HEX record (':' and hex digits) or a whole S-record ('S', a type digit, hex digits);
// nothing for anything else.
std::optional<ImageFormat> recordFormatOf(const std::vector<uint8_t> &text);

// The narrowest address an S-record file's name asks for, in bytes: 3 (S2 records) for .s28,
// 4 (S3) for .s37, else 2 (S1). An image that needs more gets more, whatever the name.
unsigned sRecordAddressBytes(const std::string &fileName);

// By the name a user types after --format; an unknown name throws ImageFileError listing
// the choices.
ImageFormat imageFormatNamed(const std::string &name);

// The main name of each format, the one imageFormatNamed takes first.
std::string imageFormatName(ImageFormat format);
