#include "AdapterChooser.h"

#include "Ch341aI2cMaster.h"
#include "Ch341aMicrowireMaster.h"
#include "Ch341aSpiMaster.h"
#include "Ch341aUsb.h"
#include "DirectIoBackend.h"
#include "HexDigits.h"
#include "I2cDevMaster.h"
#include "I2cDevProbe.h"
#include "I2cError.h"
#include "LibusbBulkPipe.h"
#include "ParportProbe.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "SimCh341a.h"
#include "SimSpidevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedMicrowireSocket.h"
#include "SimulatedSocket.h"
#include "SimulatedSpiSocket.h"
#include "SpidevMaster.h"
#include "SpidevMicrowireMaster.h"

#include <algorithm>
#include <unistd.h>

namespace {

std::string spiClockText(uint32_t hz)
{
    return "SPI at " + std::to_string(hz / 1000) + " kHz";
}

AdapterChooser::System realSystem()
{
    AdapterChooser::System system;
    system.listCh341a = [] { return LibusbBulkPipe::list(Ch341aUsb::device()); };
    system.openCh341a = [](const std::string &location) { return std::make_shared<LibusbBulkPipe>(Ch341aUsb::device(), location); };
    return system;
}

// One port has one lock however it is reached (ppdev or direct access): its I/O base is the
// hardware it is.
std::string parallelPortLock(uint16_t base)
{
    return "parallel port at " + hexDigits(base, 4);
}

} // namespace

AdapterChooser::AdapterChooser() : system_(realSystem())
{
}

AdapterChooser::AdapterChooser(System system) : system_(std::move(system))
{
}

AdapterChoice AdapterChooser::choose(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                                     Origin origin, WhenNoneFound whenNoneFound) const
{
    switch (setting.kind) {
    case AdapterKind::Ppdev:
        return ppdev(base);
    case AdapterKind::Direct:
        return direct(base);
    case AdapterKind::Ch341:
        return ch341(setting.location, setting.kilohertz);
    case AdapterKind::I2cDev:
        return i2cDev(setting.bus);
    case AdapterKind::SpiDev:
        return spiDev(setting.bus, setting.chipSelect, setting.kilohertz);
    case AdapterKind::Simulator:
    case AdapterKind::SimulatedCh341:
    case AdapterKind::SimulatedI2cDev:
    case AdapterKind::SimulatedSpiDev:
        return simulated(setting, base, socket,
                         origin == Origin::CommandLine ? "chosen on the command line" : "chosen in the settings");
    case AdapterKind::Auto:
        break;
    }
    return automatic(setting, base, socket, whenNoneFound);
}

AdapterChoice AdapterChooser::automatic(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                                        WhenNoneFound whenNoneFound) const
{
    // Direct access pokes the hardware: only where the kernel says a parallel port lives.
    const bool directPossible = ::geteuid() == 0 && ioportsShowParport(system_.procRoot, base);
    if (findParportForBase(system_.procRoot, base)) {
        try {
            return ppdev(base);
        } catch (const PortError &) {
            if (!directPossible)
                throw;
        }
    }
    if (directPossible)
        return direct(base);
    const std::vector<std::string> ch341s = ch341Locations();
    if (ch341s.size() == 1)
        return ch341(ch341s.front(), setting.kilohertz);
    if (ch341s.size() > 1)
        throw I2cError(std::to_string(ch341s.size()) + " CH341A adapters are plugged in: choose one (kavlet-cli "
                       "adapters lists them; the window's Adapter entry too)");
    const std::string nothing = "no parallel port at " + hexDigits(base, 4) + ", no CH341A";
    if (whenNoneFound == WhenNoneFound::Fail)
        throw PortError("no adapter found: " + nothing + " on USB (I2C buses are used only when named: "
                        "--adapter i2c-dev:N); to work on the simulated chips, say so: --adapter simulator");
    return simulated({}, base, socket, nothing);
}

AdapterChoice AdapterChooser::chooseCh341a(const AdapterSetting &setting, SimulatedSocket &socket) const
{
    if (setting.kind == AdapterKind::Ch341 || setting.kind == AdapterKind::SimulatedCh341)
        return choose(setting, 0, socket, Origin::CommandLine);
    if (setting.kind != AdapterKind::Auto)
        throw I2cError("'" + setting.text() + "' is not a CH341A: use ch341, ch341:LOCATION or simulator:ch341");
    const std::vector<std::string> found = ch341Locations();
    if (found.empty())
        throw Ch341aUsb::errors().notFound();
    if (found.size() > 1)
        throw Ch341aUsb::errors().several(found);
    return ch341(found.front(), setting.kilohertz);
}

// Without USB access (a container, no libusb) nobody can see a CH341A: none is there to use.
std::vector<std::string> AdapterChooser::ch341Locations() const
{
    try {
        return system_.listCh341a ? system_.listCh341a() : std::vector<std::string>{};
    } catch (const UsbError &) {
        return {};
    }
}

AdapterChoice AdapterChooser::ppdev(uint16_t base) const
{
    auto backend = std::make_shared<PpdevBackend>(system_.procRoot, system_.devRoot);
    backend->read(base); // opens and claims the port now, so a failure shows here
    AdapterChoice choice;
    choice.backend = backend;
    choice.statusText = "Adapter: parallel port " + backend->devicePath() + " at " + hexDigits(base, 4);
    choice.lockName = parallelPortLock(base);
    return choice;
}

AdapterChoice AdapterChooser::direct(uint16_t base) const
{
    auto backend = std::make_shared<DirectIoBackend>(system_.procRoot);
    backend->read(base); // checks ownership and permission now
    AdapterChoice choice;
    choice.backend = backend;
    choice.statusText = "Adapter: parallel port at " + hexDigits(base, 4) + " (direct port access)";
    choice.lockName = parallelPortLock(base);
    return choice;
}

AdapterChoice AdapterChooser::ch341(const std::string &location, unsigned kilohertz) const
{
    const Ch341aI2cMaster::Speed speed = Ch341aI2cMaster::speedFor(kilohertz);
    const std::shared_ptr<UsbBulkPipe> pipe = system_.openCh341a(location);
    auto master = std::make_shared<Ch341aI2cMaster>(pipe, speed);
    AdapterChoice choice;
    choice.spi = std::make_shared<Ch341aSpiMaster>(pipe);
    choice.microwire = std::make_shared<Ch341aMicrowireMaster>(pipe);
    choice.usbPipe = pipe;
    choice.spiText = spiClockText(Ch341aSpiMaster::kClockHz);
    choice.statusText = "Adapter: " + master->name() + ", "
                        + std::to_string(Ch341aI2cMaster::kilohertz(master->speed())) + " kHz";
    // Where the device was found, not how it was asked for: "ch341" and "ch341:bus 1 port 4"
    // reach one adapter and take one lock.
    choice.lockName = "CH341A at " + pipe->location();
    choice.master = std::move(master);
    return choice;
}

AdapterChoice AdapterChooser::i2cDev(int bus) const
{
    auto master = std::make_shared<I2cDevMaster>(bus, system_.devRoot, system_.sysRoot);
    master->open(); // permission, module and SMBus-only adapters show here
    AdapterChoice choice;
    choice.statusText = "Adapter: I2C bus " + master->name();
    choice.lockName = "i2c-" + std::to_string(bus);
    choice.master = std::move(master);
    choice.sharedBus = true;
    return choice;
}

AdapterChoice AdapterChooser::spiDev(int bus, int chipSelect, unsigned kilohertz) const
{
    auto master = std::make_shared<SpidevMaster>(bus, chipSelect, kilohertz, system_.devRoot, system_.sysRoot);
    master->open(); // permission and the module show here
    AdapterChoice choice;
    choice.statusText = "Adapter: SPI bus " + master->name();
    choice.spiText = spiClockText(master->clockHz());
    choice.lockName = "spidev" + std::to_string(bus) + "." + std::to_string(chipSelect);
    choice.spi = std::move(master);
    // A second opening of the node, with chip select active high, for a 93xx part.
    choice.microwire = std::make_shared<SpidevMicrowireMaster>(std::make_shared<SpidevMaster>(
        bus, chipSelect, std::min(kilohertz, SpidevMicrowireMaster::kMaxKilohertz), system_.devRoot, system_.sysRoot,
        true));
    return choice;
}

AdapterChoice AdapterChooser::simulated(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                                        const std::string &why)
{
    AdapterChoice choice;
    choice.simulated = true;
    switch (setting.kind) {
    case AdapterKind::SimulatedCh341:
    {
        auto device = std::make_shared<SimCh341a>(socket.bus());
        device->spi().insert(socket.spi());
        device->spi().insertMicrowire(socket.microwire());
        auto master = std::make_shared<Ch341aI2cMaster>(device, Ch341aI2cMaster::speedFor(setting.kilohertz));
        choice.spi = std::make_shared<Ch341aSpiMaster>(device);
        choice.microwire = std::make_shared<Ch341aMicrowireMaster>(device);
        choice.usbPipe = device;
        choice.spiText = spiClockText(Ch341aSpiMaster::kClockHz);
        choice.statusText = "Adapter: simulated CH341A, " + std::to_string(Ch341aI2cMaster::kilohertz(master->speed()))
                            + " kHz (a model of the chip, no hardware; " + why + ")";
        choice.master = std::move(master);
        break;
    }
    case AdapterKind::SimulatedI2cDev:
        choice.master = socket.i2cDevMaster();
        choice.statusText = "Adapter: simulated I2C bus " + choice.master->name() + " (no hardware; " + why + ")";
        choice.sharedBus = true;
        break;
    case AdapterKind::SimulatedSpiDev:
    {
        auto master = socket.spidevMaster(setting.kilohertz);
        choice.spiText = spiClockText(master->clockHz());
        choice.statusText = "Adapter: simulated SPI bus " + master->name() + " (no hardware; " + why + ")";
        choice.spi = std::move(master);
        choice.microwire = socket.spidevMicrowireMaster(setting.kilohertz);
        break;
    }
    default:
        socket.adapter()->setBase(base);
        choice.backend = socket.adapter();
        choice.statusText = "Adapter: simulated (" + why + ")";
        break;
    }
    return choice;
}

// /dev/spidevB.C, in order.
std::vector<AdapterSetting> AdapterChooser::spidevNodes() const
{
    std::vector<AdapterSetting> nodes;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(system_.devRoot, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("spidev", 0) != 0)
            continue;
        if (const std::optional<AdapterSetting> setting = AdapterSetting::parse("spidev:" + name.substr(6)))
            nodes.push_back(*setting);
    }
    std::sort(nodes.begin(), nodes.end(), [](const AdapterSetting &a, const AdapterSetting &b) {
        return std::make_pair(a.bus, a.chipSelect) < std::make_pair(b.bus, b.chipSelect);
    });
    return nodes;
}

std::vector<AdapterListing> AdapterChooser::list() const
{
    std::vector<AdapterListing> found;
    for (const auto &[number, base] : listParportBases(system_.procRoot))
        found.push_back({{AdapterKind::Ppdev, -1, {}},
                         "parallel port /dev/parport" + std::to_string(number) + " at " + hexDigits(base, 4)
                             + " (choose its base under Setup)"});
    for (const std::string &location : ch341Locations())
        found.push_back({{AdapterKind::Ch341, -1, location}, "CH341A USB adapter at " + location});
    for (const I2cDevBus &bus : listI2cDevBuses(system_.devRoot, system_.sysRoot))
        found.push_back({{AdapterKind::I2cDev, bus.number, {}}, "I2C bus " + bus.label()});
    for (const AdapterSetting &spidev : spidevNodes())
        found.push_back({spidev, "SPI bus " + (system_.devRoot / ("spidev" + spidev.text().substr(7))).string()});
    found.push_back({{AdapterKind::Simulator, -1, {}}, "simulated parallel-port adapter with simulated chips"});
    found.push_back({{AdapterKind::SimulatedCh341, -1, {}}, "simulated CH341A in front of the same simulated chips"});
    found.push_back({{AdapterKind::SimulatedI2cDev, -1, {}}, "simulated I2C bus in front of the same simulated chips"});
    found.push_back({{AdapterKind::SimulatedSpiDev, -1, {}}, "simulated Linux SPI bus in front of the simulated SPI chips"});
    return found;
}
