#pragma once

#include <cstdint>
#include <vector>

// SFDP tables read from real chips by others, for the models that serve them; the text is the
// dump kept with the SFDP tests (tests/spi/sfdp), built in.
class SimSfdpDump {
public:
    static std::vector<uint8_t> sst26vf064b();

private:
    // xxd -p lines; '#' lines (the source) are left out.
    static std::vector<uint8_t> bytes(const char *text);
};
