#include "ImageBuilder.h"

#include "ChipAddress.h"
#include "HexDigits.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string sizeText(uint64_t bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string ImageBuilder::refusal(uint64_t address, const uint8_t *data, size_t count) const
{
    if (count == 0)
        return {}; // a record without data puts nothing anywhere
    if (!fits(address, count))
        return "data reaches address " + ChipAddress::text(address + count - 1, limit_) + ", past the " + sizeText(limit_)
               + " available";
    for (size_t i = 0; i < count && address + i < named_.size(); ++i) {
        const size_t at = static_cast<size_t>(address + i);
        if (named_[at] && image_[at] != data[i])
            return "address " + ChipAddress::text(at, limit_) + " is given " + hexDigits(data[i], 2) + " here and "
                   + hexDigits(image_[at], 2) + " by an earlier record";
    }
    return {};
}

void ImageBuilder::put(uint64_t address, const uint8_t *data, size_t count)
{
    if (count == 0)
        return; // nor does it make the image reach its address
    const uint64_t end = address + count;
    if (end > image_.size()) {
        image_.resize(static_cast<size_t>(end), 0xFF);
        named_.resize(static_cast<size_t>(end), false);
    }
    std::copy(data, data + count, image_.begin() + static_cast<std::ptrdiff_t>(address));
    std::fill_n(named_.begin() + static_cast<std::ptrdiff_t>(address), count, true);
}
