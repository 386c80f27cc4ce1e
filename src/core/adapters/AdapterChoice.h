#pragma once

#include <functional>
#include <memory>
#include <string>

class ChipAccess;
class I2cMaster;
class MicrowireMaster;
class PortBackend;
class SpiMaster;
class UsbBulkPipe;
struct DeviceEntry;

// The adapter in use: either a port backend, through which the two-wire bus is bit-banged
// (the parallel port and its simulator; it goes into PortIO), or a master that carries whole
// I2C messages (CH341A, /dev/i2c-N and their models); and its SPI side where it has one (the
// CH341A over the same USB pipe, /dev/spidevB.C and their models).
struct AdapterChoice {
    std::shared_ptr<PortBackend> backend;
    std::shared_ptr<I2cMaster> master;
    std::shared_ptr<SpiMaster> spi;
    // Its Microwire side, on the same pins as the SPI side (a 93xx adapter in the socket).
    std::shared_ptr<MicrowireMaster> microwire;
    // The supply the user says the Microwire part runs at: ERAL and WRAL need 4.5 V on some.
    unsigned supplyMillivolts = 3300;
    // The CH341A's USB pipe (its model's too), which both its sides share; null for any other
    // adapter. The self-test measures the device through it.
    std::shared_ptr<UsbBulkPipe> usbPipe;
    // The SPI side's clock for the status text ("SPI at 1500 kHz"); empty without one.
    std::string spiText;
    // Where the SPI clock is found by trial on the chip in the socket (a CH347 with no clock
    // asked): runs the trial, puts the master on the clock found and returns what is worth
    // saying about it; null elsewhere.
    std::function<std::string()> settleSpiClock;
    // Says which adapter is in use, e.g. "Adapter: parallel port /dev/parport0 at 0378".
    std::string statusText;
    bool simulated = false;
    // A side whose clock the setting's kilohertz sets (the parallel port and i2c-dev have none).
    bool clockSettable = false;
    // A Linux I2C bus: it may carry the machine's own EEPROMs, so writes are confirmed first.
    bool sharedBus = false;
    // Names the hardware for the lock that keeps two Kavlets apart ("parallel port at 0378"), the
    // same whichever way it was reached; empty for the simulator, whose chip file is locked instead.
    std::string lockName;

    // How the device engine reaches a chip of that entry. Fast: sequential reads and page
    // writes (SDA chips take single bytes all the same). On the parallel port a classic type
    // in byte mode goes through its own transactions, line for line. A SPI memory goes through
    // the SPI side, a flash identified by its JEDEC ID and SFDP table now, a 25xx EEPROM checked
    // by reading that it fits the part named (note: what the identification found worth
    // saying, e.g. an ID not the named part's, several parts of its ID, a blank 25xx not
    // measured; parts: where several parts answer a flash's ID, which and what tells them
    // apart, else empty); unprotect: its block protection is lifted for the changes and put
    // back after. A 93Cxx goes through the Microwire side. Throws NoBusSideError for an adapter without the chip's bus, SpiError for
    // an empty socket, a flash nothing describes or a 25xx that reads unlike the part named.
    std::unique_ptr<ChipAccess> chipAccess(const DeviceEntry &entry, bool fast, bool unprotect = false,
                                           std::string *note = nullptr, std::string *parts = nullptr) const;
    bool hasI2cSide() const { return backend || master; }
    // Throw NoBusSideError saying which adapters have that bus when this one has none.
    SpiMaster &spiSide() const;
    // The SPI side with its clock settled for the chip in the socket; note: what the trial found
    // worth saying, if anything.
    SpiMaster &settledSpiSide(std::string *note = nullptr) const;
    void requireI2cSide() const;
    void requireMicrowireSide() const;
    // Whole messages on this adapter's bus: its master, or on a port backend the bit-banged one
    // (which drives PortIO, so the backend must be installed there).
    std::shared_ptr<I2cMaster> i2cMaster() const;
};
