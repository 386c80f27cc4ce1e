#include "FtdiLink.h"

#include "FtdiMpsse.h"
#include "UsbErrors.h"

void FtdiLink::synchronise(const UsbErrors &errors, const std::string &location)
{
    const uint8_t unknown = 0xAA;
    write({unknown, FtdiMpsse::kSendImmediate});
    const std::vector<uint8_t> answer = read(2, kSlack);
    if (answer[0] != FtdiMpsse::kBadCommand || answer[1] != unknown)
        throw errors.failed(location, "enter MPSSE mode", "its command processor is out of step");
}

void FtdiLink::setUp(const std::vector<uint8_t> &setting)
{
    if (setting == setting_)
        return;
    // Forgotten first: after a failure the channel's state is unknown.
    setting_.clear();
    write(setting);
    setting_ = setting;
}
