#pragma once

#include "UsbDevice.h"
#include "UsbError.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// A USB adapter's failures as the user reads them: what went wrong and what to do about it.
// The USB access and the models of the devices raise the same ones.
class UsbErrors {
public:
    explicit UsbErrors(UsbDevice device) : device_(std::move(device)) {}

    UsbError notFound() const;
    UsbError notAt(const std::string &location, const std::vector<std::string> &found) const;
    UsbError several(const std::vector<std::string> &found) const;
    // group: the group owning the device node; empty when unknown.
    UsbError permissionDenied(const std::string &node, const std::string &group) const;
    UsbError busy(const std::string &location) const;
    UsbError unplugged(const std::string &location) const;
    UsbError timedOut(const std::string &location, std::chrono::milliseconds timeout) const;
    UsbError failed(const std::string &location, const std::string &what, const std::string &reason) const;

private:
    UsbDevice device_;
};
