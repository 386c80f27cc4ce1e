#include "Ch341aErrors.h"

namespace {

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

I2cError Ch341aErrors::notFound()
{
    return I2cError("no CH341A found (USB 1a86:5512): plug it in; if it is plugged in, set its mode "
                    "jumper to I2C/SPI, since in serial mode it shows up as another device");
}

I2cError Ch341aErrors::notAt(const std::string &location, const std::vector<std::string> &found)
{
    if (found.empty())
        return I2cError("no CH341A at " + location + ", and none elsewhere: plug it in");
    return I2cError("no CH341A at " + location + "; there is one at " + joined(found) + ": choose that");
}

I2cError Ch341aErrors::several(const std::vector<std::string> &found)
{
    return I2cError("several CH341A plugged in (" + joined(found) + "): choose one by its location");
}

I2cError Ch341aErrors::permissionDenied(const std::string &node, const std::string &group)
{
    std::string text = "no permission to use the CH341A at " + node
                       + ": install the udev rule 60-kavlet-ch341a.rules as the README describes and "
                         "plug the adapter in again";
    if (!group.empty() && group != "root")
        text += ", or add your user to the group " + group + " that owns the device and log in again";
    return I2cError(text);
}

I2cError Ch341aErrors::busy(const std::string &location)
{
    return I2cError("the CH341A at " + location + " is in use by another program: close that program "
                    "and try again");
}

I2cError Ch341aErrors::unplugged(const std::string &location)
{
    return I2cError("the CH341A at " + location + " was unplugged: the transfer did not complete; "
                    "plug it in again and repeat the operation");
}

I2cError Ch341aErrors::timedOut(const std::string &location, std::chrono::milliseconds timeout)
{
    return I2cError("the CH341A at " + location + " did not answer within " + std::to_string(timeout.count())
                    + " ms: the transfer did not complete; unplug it, plug it in again and repeat the operation");
}

I2cError Ch341aErrors::failed(const std::string &location, const std::string &what, const std::string &reason)
{
    return I2cError("the CH341A at " + location + " failed to " + what + " (" + reason
                    + "): unplug it, plug it in again and repeat the operation");
}
