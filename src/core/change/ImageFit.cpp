#include "ImageFit.h"

#include "ChipAddress.h"

std::string ImageFit::problem(const std::vector<uint8_t> &image, uint32_t chipSize, const std::string &chipName,
                              const std::string &imageName, Use use)
{
    const bool write = use == Use::Write;
    if (image.empty())
        return imageName + " is empty: "
               + (write ? "nothing to write (to blank the chip use erase)"
                        : "nothing to compare the chip with (a blank chip is verified by erase)");
    if (image.size() <= chipSize)
        return {};
    return imageName + " has " + std::to_string(image.size()) + " bytes; the " + chipName + " holds "
           + std::to_string(chipSize) + ": nothing was " + (write ? "written" : "compared") + " (the bytes from "
           + ChipAddress::text(chipSize, chipSize) + " on have no place on it)";
}
