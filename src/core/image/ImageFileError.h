#pragma once

#include "IoError.h"

#include <string>

// An image file whose contents cannot be read as its format, or a format that does not
// exist; the message is what the user sees. An IoError, so every file error box shows it.
class ImageFileError : public IoError {
public:
    explicit ImageFileError(const std::string &message) : IoError(message) {}
};
