#include "UsbErrors.h"

#include <cstdio>

namespace {

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

UsbError UsbErrors::notFound() const
{
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", device_.vendor, device_.product);
    return UsbError("no " + device_.name + " found (USB " + id + "): " + device_.notFoundRemedy);
}

UsbError UsbErrors::notAt(const std::string &location, const std::vector<std::string> &found) const
{
    if (found.empty())
        return UsbError("no " + device_.name + " at " + location + ", and none elsewhere: plug it in");
    return UsbError("no " + device_.name + " at " + location + "; there is one at " + joined(found) + ": choose that");
}

UsbError UsbErrors::several(const std::vector<std::string> &found) const
{
    return UsbError("several " + device_.name + " plugged in (" + joined(found) + "): choose one by its location");
}

UsbError UsbErrors::permissionDenied(const std::string &node, const std::string &group) const
{
    std::string text = "no permission to use the " + device_.name + " at " + node
                       + ": install the udev rule " + device_.udevRule
                       + " as the README describes and plug the adapter in again";
    if (!group.empty() && group != "root")
        text += ", or add your user to the group " + group + " that owns the device and log in again";
    return UsbError(text);
}

UsbError UsbErrors::busy(const std::string &location) const
{
    return UsbError("the " + device_.name + " at " + location + " is in use by another program: close that program "
                    "and try again");
}

UsbError UsbErrors::unplugged(const std::string &location) const
{
    return UsbError("the " + device_.name + " at " + location + " was unplugged: the transfer did not complete; "
                    "plug it in again and repeat the operation");
}

UsbError UsbErrors::timedOut(const std::string &location, std::chrono::milliseconds timeout) const
{
    return UsbError("the " + device_.name + " at " + location + " did not answer within " + std::to_string(timeout.count())
                    + " ms: the transfer did not complete; unplug it, plug it in again and repeat the operation");
}

UsbError UsbErrors::failed(const std::string &location, const std::string &what, const std::string &reason) const
{
    return UsbError("the " + device_.name + " at " + location + " failed to " + what + " (" + reason
                    + "): unplug it, plug it in again and repeat the operation");
}
