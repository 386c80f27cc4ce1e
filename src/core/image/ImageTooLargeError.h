#pragma once

#include "ImageFileError.h"

// An image file whose records reach past the chip's size: read as it should be, but the user's
// file does not fit the chip, as an image of too many bytes does not.
class ImageTooLargeError : public ImageFileError {
public:
    explicit ImageTooLargeError(const std::string &message) : ImageFileError(message) {}
};
