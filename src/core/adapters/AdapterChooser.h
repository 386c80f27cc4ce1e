#pragma once

#include "AdapterChoice.h"
#include "AdapterSetting.h"
#include "Ch347Usb.h"
#include "LibFtdiLink.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SimulatedSocket;
class UsbBulkPipe;

// An adapter the system shows, for the list the user chooses from.
struct AdapterListing {
    AdapterSetting setting;
    std::string description; // "CH341A USB adapter at bus 1 port 4"
};

// Picks the adapter: what the setting names, or automatically the parallel port at the
// configured base, else the one USB adapter (CH341A or CH347) plugged in, else the built-in
// simulator. Never an FTDI board by itself: its USB ids are the chip's, not a programmer's, and
// the same chip drives JTAG and serial consoles on many boards. The clock the setting asks for goes to whichever side has a settable one, which
// runs the fastest it has at or below it; the status text says what each side runs at. Never an
// I2C bus of the system by itself: a PC's buses carry its memory modules' own EEPROMs at the
// addresses of the chips we write. Never the simulator in the place of an adapter that is
// there but fails: that is an error, with its remedy.
class AdapterChooser {
public:
    // Where the system's facts come from; tests point them at fakes.
    struct System {
        std::filesystem::path procRoot = "/proc";
        std::filesystem::path devRoot = "/dev";
        std::filesystem::path sysRoot = "/sys";
        std::function<std::vector<std::string>()> listCh341a;                        // locations
        std::function<std::shared_ptr<UsbBulkPipe>(const std::string &)> openCh341a; // by location
        std::function<std::vector<std::string>(Ch347Usb::Model)> listCh347;
        std::function<std::shared_ptr<UsbBulkPipe>(Ch347Usb::Model, const std::string &)> openCh347;
        std::function<std::vector<LibFtdiLink::Board>()> listFtdi;
        std::function<std::shared_ptr<FtdiLink>(const FtdiAddress &)> openFtdi;
    };

    // Where the setting came from, for the status text.
    enum class Origin { Settings, CommandLine };
    // What the automatic choice does when it finds no adapter: the window carries on with the
    // simulator, marked as such; a script must never take it for a programmed chip.
    enum class WhenNoneFound { Simulator, Fail };

    AdapterChooser();
    explicit AdapterChooser(System system);

    // Throws PortError or I2cError with the reason and the remedy.
    AdapterChoice choose(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                         Origin origin = Origin::Settings,
                         WhenNoneFound whenNoneFound = WhenNoneFound::Simulator) const;
    // A CH341A, for what only it can do (the self-test): the one the setting names, its model,
    // or for auto the one plugged in, whatever else is there. Throws I2cError for any other
    // adapter, or when none or several CH341As are plugged in.
    AdapterChoice chooseCh341a(const AdapterSetting &setting, SimulatedSocket &socket) const;
    // The adapters the system shows, then the simulators.
    std::vector<AdapterListing> list() const;

private:
    AdapterChoice reach(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket, Origin origin,
                        WhenNoneFound whenNoneFound) const;
    AdapterChoice ppdev(uint16_t base) const;
    AdapterChoice direct(uint16_t base) const;
    AdapterChoice ch341(const std::string &location, unsigned kilohertz) const;
    struct Ch347Found {
        Ch347Usb::Model model;
        std::string location;
    };
    AdapterChoice ch347(const std::string &location, unsigned kilohertz) const;
    std::vector<Ch347Found> ch347s() const;
    static AdapterChoice ch347Sides(const std::shared_ptr<UsbBulkPipe> &pipe, Ch347Usb::Model model,
                                    unsigned kilohertz, const std::string &name);
    AdapterChoice ftdi(const std::string &address, unsigned kilohertz) const;
    static AdapterChoice ftdiSides(const std::shared_ptr<FtdiLink> &link, unsigned chipSelect, unsigned kilohertz);
    std::vector<AdapterListing> ftdiChannels() const;
    AdapterChoice i2cDev(int bus) const;
    AdapterChoice spiDev(int bus, int chipSelect, unsigned kilohertz) const;
    AdapterChoice serprog(const std::string &line, unsigned kilohertz) const;
    AdapterChoice automatic(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                            WhenNoneFound whenNoneFound) const;
    std::vector<std::string> ch341Locations() const;
    std::vector<AdapterSetting> spidevNodes() const;
    static AdapterChoice simulated(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                                   const std::string &why);

    System system_;
};
