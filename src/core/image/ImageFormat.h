#pragma once

#include <string>

// How an image file lays out its bytes.
enum class ImageFormat {
    Raw, // byte N is device address N
    IntelHex,
    SRecord,
};

// Chosen by the file name's suffix, case-insensitive; anything unknown is raw.
ImageFormat imageFormatForFile(const std::string &fileName);

// By the name a user types after --format; an unknown name throws ImageFileError listing
// the choices.
ImageFormat imageFormatNamed(const std::string &name);

// The main name of each format, the one imageFormatNamed takes first.
std::string imageFormatName(ImageFormat format);
