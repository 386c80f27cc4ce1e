#pragma once

#include "ConfigFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class PortBackend;
class SimulatedSocket;

struct AdapterChoice {
    std::shared_ptr<PortBackend> backend;
    // Says which adapter is in use, e.g. "Adapter: parallel port /dev/parport0 at 0378".
    std::string statusText;
    bool simulated = false;
};

// Picks the adapter for the configured base: the real parallel port when the system has one
// there and we may use it, else the built-in simulator, so nothing pretends to be hardware.
class AdapterChooser {
public:
    explicit AdapterChooser(std::filesystem::path procRoot = "/proc",
                            std::filesystem::path devRoot = "/dev");

    // Auto: ppdev when the system has a parallel port at the base, else direct port access
    // (root, and only on a base a parallel port owns), else the simulator. A port that exists
    // but cannot be used, or a forced real kind that fails, throws PortError: never the
    // simulator in the place of a port that is there.
    AdapterChoice choose(AdapterKind kind, uint16_t base, SimulatedSocket &socket) const;

private:
    AdapterChoice ppdev(uint16_t base) const;
    AdapterChoice direct(uint16_t base) const;
    AdapterChoice automatic(uint16_t base, SimulatedSocket &socket) const;
    static AdapterChoice simulated(uint16_t base, SimulatedSocket &socket, const std::string &why);

    std::filesystem::path procRoot_;
    std::filesystem::path devRoot_;
};
