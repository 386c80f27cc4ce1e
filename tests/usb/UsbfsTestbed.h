#pragma once

#include <glib.h>
#include <umockdev.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// What the usbfs emulations share: a device node in the testbed, and their reach into the
// memory of the process making the ioctl.
namespace UsbfsTestbed {

using Data = std::unique_ptr<UMockdevIoctlData, void (*)(gpointer)>;

// A URB as submitted, and how much of its buffer is done.
struct Urb {
    Data urb;
    Data buffer;
    std::size_t length;
    std::size_t done;
};

// size bytes at offset in parent, the pointer there followed.
inline Data resolvedAt(UMockdevIoctlData *parent, std::size_t offset, std::size_t size)
{
    GError *error = nullptr;
    Data data(umockdev_ioctl_data_resolve(parent, offset, size, &error), g_object_unref);
    if (error || !data) {
        const std::string message = error ? error->message : "null pointer";
        g_clear_error(&error);
        throw std::runtime_error("cannot reach the ioctl's data: " + message);
    }
    return data;
}

inline Data resolved(UMockdevIoctlClient *client, std::size_t size)
{
    return resolvedAt(umockdev_ioctl_client_get_arg(client), 0, size);
}

template <typename Value>
void store(UMockdevIoctlData *data, std::size_t offset, Value value)
{
    umockdev_ioctl_data_update(data, offset, reinterpret_cast<guint8 *>(&value), sizeof value);
}

// A USB device at bus 1 port <port> with its sysfs attributes and descriptors, and its node,
// which umockdev's preload opens in the testbed; the node's path.
inline std::string addDevice(UMockdevTestbed *testbed, unsigned port, const char *speed, const char *vendor,
                             const char *product, std::vector<guint8> descriptors)
{
    const std::string name = "1-" + std::to_string(port);
    const std::string devnum = std::to_string(port + 1);
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", port + 1);
    gchar *syspath = umockdev_testbed_add_device(testbed, "usb", name.c_str(), nullptr, "busnum", "1", "devnum",
                                                 devnum.c_str(), "speed", speed, "bConfigurationValue", "1",
                                                 "idVendor", vendor, "idProduct", product, nullptr, "DEVNAME", node,
                                                 "DEVTYPE", "usb_device", nullptr);
    umockdev_testbed_set_attribute_binary(testbed, syspath, "descriptors", descriptors.data(),
                                          static_cast<gint>(descriptors.size()));
    g_free(syspath);
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    const std::string file = std::string(root) + node;
    g_free(root);
    gchar *folder = g_path_get_dirname(file.c_str());
    g_mkdir_with_parents(folder, 0755);
    g_free(folder);
    g_file_set_contents(file.c_str(), "", 0, nullptr);
    return node;
}

} // namespace UsbfsTestbed
