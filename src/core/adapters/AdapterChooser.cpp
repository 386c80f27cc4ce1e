#include "AdapterChooser.h"

#include "Ch341aI2cMaster.h"
#include "Ch341aMicrowireMaster.h"
#include "Ch341aSpiMaster.h"
#include "Ch341aUsb.h"
#include "Ch347I2cMaster.h"
#include "Ch347Setup.h"
#include "Ch347SpiMaster.h"
#include "DirectIoBackend.h"
#include "FtdiI2cMaster.h"
#include "FtdiMpsse.h"
#include "FtdiSpiMaster.h"
#include "HexDigits.h"
#include "I2cDevMaster.h"
#include "I2cDevProbe.h"
#include "I2cError.h"
#include "LibusbBulkPipe.h"
#include "ParportProbe.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "SerprogFdLink.h"
#include "SerprogSpiMaster.h"
#include "SimCh341a.h"
#include "SimCh347.h"
#include "SimFtdi.h"
#include "SimFtdiLink.h"
#include "SimSerprog.h"
#include "SimSerprogLink.h"
#include "SimSpidevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedMicrowireSocket.h"
#include "SimulatedSocket.h"
#include "SimulatedSpiSocket.h"
#include "SpiClockTrial.h"
#include "SpidevMaster.h"
#include "SpidevMicrowireMaster.h"

#include <algorithm>
#include <unistd.h>

namespace {

// A Linux SPI bus's usual clock, where none is asked for.
constexpr unsigned kSpidevKilohertz = 1000;
constexpr unsigned kI2cKilohertz = 100;

std::string spiClockText(uint32_t hz)
{
    return "SPI at " + std::to_string(hz / 1000) + " kHz";
}

// What a side runs at, and what was asked where the two differ.
std::string granted(unsigned kilohertz, unsigned asked)
{
    std::string text = std::to_string(kilohertz) + " kHz";
    if (asked && asked != kilohertz)
        text += " (asked " + std::to_string(asked) + " kHz)";
    return text;
}

// The SPI side's clock: the one asked for, or without one the fastest of clocks (fastest
// first) at which the chip in the socket reads as at the slowest, found before its first use.
void spiClockRule(AdapterChoice &choice, const std::shared_ptr<SpiMaster> &spi, unsigned kilohertz,
                  std::vector<uint32_t> clocks, std::function<void(uint32_t)> setClock)
{
    if (kilohertz) {
        choice.spiText = "SPI at " + granted(spi->clockHz() / 1000, kilohertz);
        return;
    }
    choice.spiText = "SPI at the fastest clock that reads as a slow one";
    choice.settleSpiClock = [spi, clocks = std::move(clocks), setClock = std::move(setClock)] {
        return SpiClockTrial::run(*spi, clocks, setClock).note;
    };
}

AdapterChooser::System realSystem()
{
    AdapterChooser::System system;
    system.listCh341a = [] { return LibusbBulkPipe::list(Ch341aUsb::device()); };
    system.openCh341a = [](const std::string &location) { return std::make_shared<LibusbBulkPipe>(Ch341aUsb::device(), location); };
    system.listCh347 = [](Ch347Usb::Model model) { return LibusbBulkPipe::list(Ch347Usb::device(model)); };
    system.openCh347 = [](Ch347Usb::Model model, const std::string &location) {
        return std::make_shared<LibusbBulkPipe>(Ch347Usb::device(model), location);
    };
    system.listFtdi = [] { return LibFtdiLink::boards(); };
    system.openFtdi = [](const FtdiAddress &address) -> std::shared_ptr<FtdiLink> { return LibFtdiLink::open(address); };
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
    AdapterChoice choice = reach(setting, base, socket, origin, whenNoneFound);
    if (setting.kilohertz && !choice.clockSettable)
        choice.statusText += "; it has no clock to set, so the " + std::to_string(setting.kilohertz)
                             + " kHz asked for is not used";
    return choice;
}

AdapterChoice AdapterChooser::reach(const AdapterSetting &setting, uint16_t base, SimulatedSocket &socket,
                                    Origin origin, WhenNoneFound whenNoneFound) const
{
    switch (setting.kind) {
    case AdapterKind::Ppdev:
        return ppdev(base);
    case AdapterKind::Direct:
        return direct(base);
    case AdapterKind::Ch341:
        return ch341(setting.location, setting.kilohertz);
    case AdapterKind::Ch347:
        return ch347(setting.location, setting.kilohertz);
    case AdapterKind::I2cDev:
        return i2cDev(setting.bus);
    case AdapterKind::SpiDev:
        return spiDev(setting.bus, setting.chipSelect, setting.kilohertz);
    case AdapterKind::Serprog:
        return serprog(setting.location, setting.kilohertz);
    case AdapterKind::Ftdi:
        return ftdi(setting.location, setting.kilohertz);
    case AdapterKind::Simulator:
    case AdapterKind::SimulatedCh341:
    case AdapterKind::SimulatedI2cDev:
    case AdapterKind::SimulatedSpiDev:
    case AdapterKind::SimulatedCh347:
    case AdapterKind::SimulatedSerprog:
    case AdapterKind::SimulatedFtdi:
    {
        AdapterChoice choice = simulated(setting, base, socket,
                                         origin == Origin::CommandLine ? "chosen on the command line"
                                                                       : "chosen in the settings");
        socket.requireHeldBus(choice);
        return choice;
    }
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
    const std::vector<Ch347Found> ch347s = this->ch347s();
    if (ch341s.size() + ch347s.size() > 1)
        throw I2cError(std::to_string(ch341s.size() + ch347s.size()) + " USB adapters are plugged in ("
                       + std::to_string(ch341s.size()) + " CH341A, " + std::to_string(ch347s.size())
                       + " CH347): choose one (kavlet-cli adapters lists them; the window's Adapter entry too)");
    if (ch341s.size() == 1)
        return ch341(ch341s.front(), setting.kilohertz);
    if (ch347s.size() == 1)
        return ch347(ch347s.front().location, setting.kilohertz);
    const std::string nothing = "no parallel port at " + hexDigits(base, 4) + ", no CH341A or CH347";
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
    const Ch341aI2cMaster::Speed speed = Ch341aI2cMaster::speedFor(kilohertz ? kilohertz : kI2cKilohertz);
    const std::shared_ptr<UsbBulkPipe> pipe = system_.openCh341a(location);
    auto master = std::make_shared<Ch341aI2cMaster>(pipe, speed);
    AdapterChoice choice;
    choice.spi = std::make_shared<Ch341aSpiMaster>(pipe);
    choice.microwire = std::make_shared<Ch341aMicrowireMaster>(pipe);
    choice.usbPipe = pipe;
    choice.clockSettable = true;
    choice.spiText = spiClockText(Ch341aSpiMaster::kClockHz);
    choice.statusText = "Adapter: " + master->name() + ", " + granted(master->kilohertz(), kilohertz);
    // Where the device was found, not how it was asked for: "ch341" and "ch341:bus 1 port 4"
    // reach one adapter and take one lock.
    choice.lockName = "CH341A at " + pipe->location();
    choice.master = std::move(master);
    return choice;
}

std::vector<AdapterChooser::Ch347Found> AdapterChooser::ch347s() const
{
    std::vector<Ch347Found> found;
    if (!system_.listCh347)
        return found;
    for (const Ch347Usb::Model model : Ch347Usb::models()) {
        try {
            for (const std::string &location : system_.listCh347(model))
                found.push_back({model, location});
        } catch (const UsbError &) {
        }
    }
    return found;
}

AdapterChoice AdapterChooser::ch347(const std::string &location, unsigned kilohertz) const
{
    const std::vector<Ch347Found> found = ch347s();
    std::vector<std::string> locations;
    for (const Ch347Found &one : found)
        locations.push_back(one.location);
    const auto at = std::find_if(found.begin(), found.end(), [&](const Ch347Found &one) {
        return location.empty() || one.location == location;
    });
    try {
        if (found.empty() && location.empty())
            throw UsbError("no CH347 found (USB 1a86:55db, a CH347T in mode 1, or 1a86:55de, a CH347F): plug it "
                           "in; a CH347T shows other ids in its other modes: set its mode pins to mode 1");
        if (at == found.end())
            throw Ch347Usb::errors(Ch347Usb::Model::T).notAt(location, locations);
        if (location.empty() && found.size() > 1)
            throw Ch347Usb::errors(at->model).several(locations);
        const std::shared_ptr<UsbBulkPipe> pipe = system_.openCh347(at->model, at->location);
        AdapterChoice choice = ch347Sides(pipe, at->model, kilohertz, Ch347Usb::device(at->model).name + " at " + pipe->location());
        choice.lockName = Ch347Usb::device(at->model).name + " at " + pipe->location();
        return choice;
    } catch (const UsbError &error) {
        throw I2cError(error.what());
    }
}

// Both sides over one pipe; without a clock asked, the SPI clock is found by trial on the chip.
AdapterChoice AdapterChooser::ch347Sides(const std::shared_ptr<UsbBulkPipe> &pipe, Ch347Usb::Model model,
                                         unsigned kilohertz, const std::string &name)
{
    const uint16_t firmware = Ch347Setup::prepare(*pipe, model);
    auto master = std::make_shared<Ch347I2cMaster>(pipe, model, firmware, kilohertz ? kilohertz : kI2cKilohertz);
    auto spi = std::make_shared<Ch347SpiMaster>(pipe, model, Ch347SpiMaster::divisorFor(kilohertz ? kilohertz : 60000));
    AdapterChoice choice;
    choice.usbPipe = pipe;
    choice.clockSettable = true;
    choice.statusText = "Adapter: " + name + ", I2C at " + granted(master->kilohertz(), kilohertz);
    std::vector<uint32_t> clocks;
    for (unsigned divisor = 0; divisor <= Ch347SpiMaster::kSlowestDivisor; ++divisor)
        clocks.push_back(Ch347SpiMaster::clockHz(divisor));
    spiClockRule(choice, spi, kilohertz, clocks,
                 [spi](uint32_t hz) { spi->setDivisor(Ch347SpiMaster::divisorFor(hz / 1000)); });
    choice.master = std::move(master);
    choice.spi = std::move(spi);
    return choice;
}

AdapterChoice AdapterChooser::ftdi(const std::string &address, unsigned kilohertz) const
{
    const FtdiAddress named = FtdiAddress::parse(address.empty() ? "ftdi" : "ftdi:" + address);
    try {
        return ftdiSides(system_.openFtdi(named), named.chipSelect, kilohertz);
    } catch (const UsbError &error) {
        throw I2cError(error.what());
    }
}

// Both sides over one channel's link, each setting the pins up when its turn comes; I2C only
// where the outputs can be open drain. Without a clock asked, the SPI clock is found by trial.
AdapterChoice AdapterChooser::ftdiSides(const std::shared_ptr<FtdiLink> &link, unsigned chipSelect,
                                        unsigned kilohertz)
{
    const FtdiChip &chip = link->chip();
    auto spi = std::make_shared<FtdiSpiMaster>(link, kilohertz ? kilohertz * 1000 : FtdiSpiMaster::kMaxClockHz,
                                               chipSelect);
    AdapterChoice choice;
    choice.clockSettable = true;
    choice.statusText = "Adapter: " + link->name();
    if (chip.driveZero) {
        auto master = std::make_shared<FtdiI2cMaster>(link, (kilohertz ? kilohertz : kI2cKilohertz) * 1000);
        choice.statusText += ", I2C at " + granted(master->clockHz() / 1000, kilohertz);
        choice.master = std::move(master);
    } else {
        choice.statusText += ", SPI only (I2C needs open-drain outputs, which the " + chip.name
                             + " lacks and an FT232H has)";
    }
    // 30 MHz / n: the steps are fine at the top, where wires start to fail.
    std::vector<uint32_t> clocks;
    for (unsigned divisor : {0, 1, 2, 3, 5, 7, 15, 31})
        clocks.push_back(FtdiMpsse::clockHz(static_cast<uint16_t>(divisor)));
    spiClockRule(choice, spi, kilohertz, clocks, [spi](uint32_t hz) { spi->setClock(hz); });
    choice.lockName = link->name();
    choice.spi = std::move(spi);
    return choice;
}

// Each channel with an MPSSE of each board plugged in, named by serial number where it has one.
std::vector<AdapterListing> AdapterChooser::ftdiChannels() const
{
    std::vector<AdapterListing> found;
    std::vector<LibFtdiLink::Board> boards;
    try {
        if (system_.listFtdi)
            boards = system_.listFtdi();
    } catch (const UsbError &) {
    }
    for (const LibFtdiLink::Board &board : boards) {
        for (unsigned channel = 0; channel < board.chip->mpsseChannels; ++channel) {
            FtdiAddress address;
            if (board.serial.empty())
                address.location = board.location;
            else
                address.serial = board.serial;
            address.channel = channel;
            const std::string text = address.text();
            found.push_back({{AdapterKind::Ftdi, -1, text.substr(text.find(':') + 1)},
                             board.chip->name + " channel " + FtdiUsb::channelLetter(channel) + " USB adapter at "
                                 + board.location + (board.serial.empty() ? "" : " (serial " + board.serial + ")")});
        }
    }
    return found;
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

// A serprog board's SPI side; opening it synchronises with the firmware and reads what it has.
AdapterChoice AdapterChooser::serprog(const std::string &line, unsigned kilohertz) const
{
    auto master = std::make_shared<SerprogSpiMaster>(std::make_shared<SerprogFdLink>(line), kilohertz);
    AdapterChoice choice;
    choice.statusText = "Adapter: " + master->description();
    choice.spiText = master->grantedHz() ? "SPI at " + granted(master->grantedHz() / 1000, kilohertz)
                                         : master->clockText();
    choice.clockSettable = true;
    choice.lockName = "serprog-" + line;
    choice.spi = std::move(master);
    return choice;
}

AdapterChoice AdapterChooser::spiDev(int bus, int chipSelect, unsigned kilohertz) const
{
    auto master = std::make_shared<SpidevMaster>(bus, chipSelect, kilohertz ? kilohertz : kSpidevKilohertz,
                                                 system_.devRoot, system_.sysRoot);
    master->open(); // permission and the module show here
    AdapterChoice choice;
    choice.statusText = "Adapter: SPI bus " + master->name();
    choice.spiText = "SPI at " + granted(master->clockHz() / 1000, kilohertz);
    choice.clockSettable = true;
    choice.lockName = "spidev" + std::to_string(bus) + "." + std::to_string(chipSelect);
    choice.spi = std::move(master);
    // A second opening of the node, with chip select active high, for a 93xx part.
    choice.microwire = std::make_shared<SpidevMicrowireMaster>(std::make_shared<SpidevMaster>(
        bus, chipSelect, std::min(kilohertz ? kilohertz : kSpidevKilohertz, SpidevMicrowireMaster::kMaxKilohertz), system_.devRoot, system_.sysRoot,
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
        auto master = std::make_shared<Ch341aI2cMaster>(
            device, Ch341aI2cMaster::speedFor(setting.kilohertz ? setting.kilohertz : kI2cKilohertz));
        choice.spi = std::make_shared<Ch341aSpiMaster>(device);
        choice.microwire = std::make_shared<Ch341aMicrowireMaster>(device);
        choice.usbPipe = device;
        choice.clockSettable = true;
        choice.spiText = spiClockText(Ch341aSpiMaster::kClockHz);
        choice.statusText = "Adapter: simulated CH341A, " + granted(master->kilohertz(), setting.kilohertz)
                            + " (a model of the chip, no hardware; " + why + ")";
        choice.master = std::move(master);
        break;
    }
    case AdapterKind::SimulatedCh347:
    {
        auto device = std::make_shared<SimCh347>(socket.bus());
        device->spi().insert(socket.spi());
        const std::string simulated = "simulated CH347T";
        AdapterChoice sides = ch347Sides(device, Ch347Usb::Model::T, setting.kilohertz, simulated);
        sides.simulated = true;
        sides.statusText += " (a model of the chip, no hardware; " + why + ")";
        return sides;
    }
    case AdapterKind::SimulatedSerprog:
    {
        auto device = std::make_shared<SimSerprog>(SimSerprog::Firmware{});
        device->insert(socket.spi());
        auto master = std::make_shared<SerprogSpiMaster>(std::make_shared<SimSerprogLink>(device), setting.kilohertz);
        choice.spiText = master->grantedHz() ? "SPI at " + granted(master->grantedHz() / 1000, setting.kilohertz)
                                             : master->clockText();
        choice.clockSettable = true;
        choice.statusText = "Adapter: simulated " + master->description() + " (a model of the board, no hardware; "
                            + why + ")";
        choice.spi = std::move(master);
        break;
    }
    case AdapterKind::SimulatedFtdi:
    {
        auto board = std::make_shared<SimFtdi>(SimFtdi::Options{});
        board->channel(0).insert(socket.spi());
        board->channel(0).attachI2c(socket.bus());
        try {
            AdapterChoice sides = ftdiSides(std::make_shared<SimFtdiLink>(board, 0), FtdiAddress::kDefaultChipSelect,
                                            setting.kilohertz);
            sides.simulated = true;
            sides.lockName.clear();
            sides.statusText += " (a model of the chip, no hardware; " + why + ")";
            return sides;
        } catch (const UsbError &error) {
            throw I2cError(error.what());
        }
    }
    case AdapterKind::SimulatedI2cDev:
        choice.master = socket.i2cDevMaster();
        choice.statusText = "Adapter: simulated I2C bus " + choice.master->name() + " (no hardware; " + why + ")";
        choice.sharedBus = true;
        break;
    case AdapterKind::SimulatedSpiDev:
    {
        auto master = socket.spidevMaster(setting.kilohertz ? setting.kilohertz : kSpidevKilohertz);
        choice.spiText = "SPI at " + granted(master->clockHz() / 1000, setting.kilohertz);
        choice.clockSettable = true;
        choice.statusText = "Adapter: simulated SPI bus " + master->name() + " (no hardware; " + why + ")";
        choice.spi = std::move(master);
        choice.microwire = socket.spidevMicrowireMaster(setting.kilohertz ? setting.kilohertz : kSpidevKilohertz);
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
    for (const Ch347Found &one : ch347s())
        found.push_back({{AdapterKind::Ch347, -1, one.location},
                         Ch347Usb::device(one.model).name + " USB adapter at " + one.location});
    for (AdapterListing &channel : ftdiChannels())
        found.push_back(std::move(channel));
    for (const I2cDevBus &bus : listI2cDevBuses(system_.devRoot, system_.sysRoot))
        found.push_back({{AdapterKind::I2cDev, bus.number, {}}, "I2C bus " + bus.label()});
    for (const AdapterSetting &spidev : spidevNodes())
        found.push_back({spidev, "SPI bus " + (system_.devRoot / ("spidev" + spidev.text().substr(7))).string()});
    found.push_back({{AdapterKind::Simulator, -1, {}}, "simulated parallel-port adapter with simulated chips"});
    found.push_back({{AdapterKind::SimulatedCh341, -1, {}}, "simulated CH341A in front of the same simulated chips"});
    found.push_back({{AdapterKind::SimulatedCh347, -1, {}}, "simulated CH347T in front of the same simulated chips"});
    found.push_back({{AdapterKind::SimulatedI2cDev, -1, {}}, "simulated I2C bus in front of the same simulated chips"});
    found.push_back({{AdapterKind::SimulatedSpiDev, -1, {}}, "simulated Linux SPI bus in front of the simulated SPI chips"});
    found.push_back({{AdapterKind::SimulatedSerprog, -1, {}}, "simulated serprog board in front of the simulated SPI chips"});
    found.push_back({{AdapterKind::SimulatedFtdi, -1, {}}, "simulated FTDI FT232H in front of the same simulated chips"});
    return found;
}
