#include "AdapterSetting.h"

#include "EepromType.h"
#include "FtdiAddress.h"
#include "Microwire93Type.h"
#include "Spi25PartName.h"
#include "SpiChipTable.h"


#include <cctype>
#include <stdexcept>
#include <strings.h>

namespace {

struct KindName {
    AdapterKind kind;
    const char *name;
};

constexpr KindName kNames[] = {
    {AdapterKind::Auto, "auto"},
    {AdapterKind::Ppdev, "ppdev"},
    {AdapterKind::Direct, "direct"},
    {AdapterKind::Ch341, "ch341"},
    {AdapterKind::I2cDev, "i2c-dev"},
    {AdapterKind::Simulator, "simulator"},
    {AdapterKind::SimulatedCh341, "simulator:ch341"},
    {AdapterKind::SimulatedI2cDev, "simulator:i2c-dev"},
    {AdapterKind::SpiDev, "spidev"},
    {AdapterKind::SimulatedSpiDev, "simulator:spidev"},
    {AdapterKind::Ch347, "ch347"},
    {AdapterKind::SimulatedCh347, "simulator:ch347"},
    {AdapterKind::Serprog, "serprog"},
    {AdapterKind::SimulatedSerprog, "simulator:serprog"},
    {AdapterKind::Ftdi, "ftdi"},
    {AdapterKind::SimulatedFtdi, "simulator:ftdi"},
};

std::optional<int> busNumber(const std::string &digits)
{
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return std::stoi(digits);
}

} // namespace

std::optional<AdapterSetting> AdapterSetting::parse(const std::string &text)
{
    for (const KindName &entry : kNames) {
        if (::strcasecmp(text.c_str(), entry.name) == 0 && entry.kind != AdapterKind::I2cDev
            && entry.kind != AdapterKind::SpiDev && entry.kind != AdapterKind::Serprog)
            return AdapterSetting{entry.kind, -1, {}, 0};
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string head = text.substr(0, colon);
    const std::string tail = text.substr(colon + 1);
    if (::strcasecmp(head.c_str(), "ch341") == 0 && !tail.empty())
        return AdapterSetting{AdapterKind::Ch341, -1, tail, 0};
    if (::strcasecmp(head.c_str(), "ch347") == 0 && !tail.empty())
        return AdapterSetting{AdapterKind::Ch347, -1, tail, 0};
    // The line as the serprog link takes it: PATH, PATH:BAUD or tcp:HOST:PORT.
    if (::strcasecmp(head.c_str(), "serprog") == 0 && !tail.empty())
        return AdapterSetting{AdapterKind::Serprog, -1, tail, 0};
    if (::strcasecmp(head.c_str(), "ftdi") == 0 && ftdiProblem("ftdi:" + tail).empty())
        return AdapterSetting{AdapterKind::Ftdi, -1, tail, 0};
    if (::strcasecmp(head.c_str(), "i2c-dev") == 0) {
        if (const std::optional<int> bus = busNumber(tail))
            return AdapterSetting{AdapterKind::I2cDev, *bus, {}, 0};
    }
    const size_t dot = tail.find('.');
    if (::strcasecmp(head.c_str(), "spidev") == 0 && dot != std::string::npos) {
        const std::optional<int> bus = busNumber(tail.substr(0, dot));
        const std::optional<int> chipSelect = busNumber(tail.substr(dot + 1));
        if (bus && chipSelect)
            return AdapterSetting{AdapterKind::SpiDev, *bus, {}, 0, *chipSelect};
    }
    return std::nullopt;
}

std::string AdapterSetting::text() const
{
    if (kind == AdapterKind::I2cDev)
        return "i2c-dev:" + std::to_string(bus);
    if (kind == AdapterKind::SpiDev)
        return "spidev:" + std::to_string(bus) + "." + std::to_string(chipSelect);
    if (kind == AdapterKind::Ch341 && !location.empty())
        return "ch341:" + location;
    if (kind == AdapterKind::Ch347 && !location.empty())
        return "ch347:" + location;
    if (kind == AdapterKind::Serprog)
        return "serprog:" + location;
    if (kind == AdapterKind::Ftdi && !location.empty())
        return "ftdi:" + location;
    for (const KindName &entry : kNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    return "auto";
}

bool AdapterSetting::simulated() const
{
    return kind == AdapterKind::Simulator || kind == AdapterKind::SimulatedCh341
           || kind == AdapterKind::SimulatedI2cDev || kind == AdapterKind::SimulatedSpiDev
           || kind == AdapterKind::SimulatedCh347 || kind == AdapterKind::SimulatedSerprog
           || kind == AdapterKind::SimulatedFtdi;
}

std::string AdapterSetting::socketProblem(const std::string &part) const
{
    if (!simulated())
        return "only the simulators have a socket to fill, and the adapter is " + text()
               + ": on hardware the chip in the socket is what it is";
    if (!SpiChipTable::flashByName(part) && !SpiChipTable::eepromCandidates(part).empty())
        return Spi25PartName::refusal(part, SpiChipTable::eepromCandidates(part));
    if (!EepromTypes::find(part) && !SpiChipTable::flashByName(part) && !SpiChipTable::eepromByName(part)
        && !Microwire93Type::isPartName(part))
        return "the chip list has no part " + part + "; the simulated socket holds any part 'kavlet-cli devices' "
               "lists";
    return {};
}

const char *AdapterSetting::forms()
{
    return "auto, ppdev, direct, ch341[:LOCATION], ch347[:LOCATION], i2c-dev:N, spidev:B.C, serprog:PATH[:BAUD], "
           "serprog:tcp:HOST:PORT, ftdi[:SERIAL|:LOCATION][:A-D][:cs3-7], simulator, simulator:ch341, :ch347, "
           ":i2c-dev, :spidev, :serprog or :ftdi";
}

std::string AdapterSetting::ftdiProblem(const std::string &text)
{
    if (::strncasecmp(text.c_str(), "ftdi:", 5) != 0)
        return {};
    try {
        FtdiAddress::parse("ftdi" + text.substr(4));
        return {};
    } catch (const std::invalid_argument &error) {
        return error.what();
    }
}

std::optional<unsigned> AdapterSetting::parseKilohertz(const std::string &text)
{
    const std::optional<int> kilohertz = busNumber(text);
    if (!kilohertz || *kilohertz < 1 || *kilohertz > 200000)
        return std::nullopt;
    return static_cast<unsigned>(*kilohertz);
}

const char *AdapterSetting::kilohertzForm()
{
    return "the clock in kHz, a whole number from 1 to 200000 (the adapter runs the fastest it has at or below it)";
}
