#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VerifyResult {
    uint32_t differences = 0;
    uint32_t firstAddress = 0; // the rest is meaningful only when differences > 0
    uint8_t wrote = 0;
    uint8_t read = 0;
    uint32_t size = 0; // of what was compared: the chip's, which sets the address's width
    bool ok() const { return differences == 0; }
};

// Checks what a device holds after a write or fill against what was sent to it.
class DeviceVerifier {
public:
    // What a device of deviceSize bytes holds after a write of image: the image's bytes up to
    // the device size, then FF from the erase.
    static std::vector<uint8_t> expectedAfterWrite(const std::vector<uint8_t> &image,
                                                   uint32_t deviceSize);
    static std::vector<uint8_t> expectedAfterFill(uint8_t value, uint32_t deviceSize);

    // Compares address by address; both images must have the same size.
    static VerifyResult compare(const std::vector<uint8_t> &expected,
                                const std::vector<uint8_t> &actual);
    // "Verify failed: 12 bytes differ, first at 0040: wrote 55, read FF."; a comparison with a
    // file rather than with what was written says "expected" in place of "wrote". A note
    // explains the expected value: "expected FF (blank past the end of 'a.bin'), read 12."
    static std::string message(const VerifyResult &result, const std::string &sentLabel = "wrote",
                               const std::string &note = {});
};
