#pragma once

#include "ImageFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An image file in any format the program knows, the format from the file name's suffix unless
// one is given. The window and kavlet-cli both read and write images through here.
class ImageFile {
public:
    enum class Source {
        Any,         // pipes, devices and "-" (the standard input) are read to their end
        RegularOnly, // a pipe or a device is refused at once
    };

    // The format a file is written in: the one chosen, else by the name's suffix.
    static ImageFormat formatOf(const std::string &name, std::optional<ImageFormat> chosen);
    // The format of a file read: the one chosen, else by its contents for "-" (records, else
    // raw), else by the name's suffix; a name that makes it raw while its text is plainly
    // records throws RecordsNamedRawError.
    static ImageFormat formatOfInput(const std::string &name, std::optional<ImageFormat> chosen,
                                     const std::vector<uint8_t> &contents);

    // The image the file holds, its format as formatOfInput finds it. A HEX or S-record record
    // past limit (the chip's size) is an error naming the file and its line. Throws IoError
    // (ImageFileError for the contents).
    static std::vector<uint8_t> read(const std::string &name, std::optional<ImageFormat> chosen,
                                     std::optional<uint64_t> limit, Source source);
    // The file's bytes for image in the file's format.
    static std::vector<uint8_t> encode(const std::string &name, std::optional<ImageFormat> chosen,
                                       const std::vector<uint8_t> &image);
};
