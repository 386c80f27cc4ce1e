#pragma once

#include <optional>
#include <string>

enum class AdapterKind {
    Auto,            // the parallel port at the base, else the one CH341A, else the simulator
    Ppdev,           // the parallel port through /dev/parportN
    Direct,          // the parallel port by direct port access (root)
    Ch341,           // a CH341A USB adapter
    I2cDev,          // a Linux I2C bus, /dev/i2c-N: only ever when named
    Simulator,       // the built-in parallel-port adapter with its simulated chips
    SimulatedCh341,  // a model of the CH341A in front of the same simulated chips
    SimulatedI2cDev, // a model of the kernel's /dev/i2c-N in front of them
    SpiDev,          // a Linux SPI bus, /dev/spidevB.C: only ever when named
    SimulatedSpiDev, // a model of /dev/spidevB.C in front of the simulated SPI socket
    Ch347,           // a CH347T (in mode 1) or CH347F USB adapter
    SimulatedCh347,  // a model of the CH347 in front of the simulated I2C chips and SPI socket
    Serprog,         // a serprog board on a serial line or behind TCP: only ever when named
    SimulatedSerprog, // a model of a serprog board in front of the simulated SPI socket
    Ftdi,            // an FTDI FT232H, FT2232H or FT4232H channel: only ever when named
    SimulatedFtdi,   // a model of an FT232H in front of the simulated I2C chips and SPI socket
};

// Which adapter to use, as Kavlet.INI's [Adapter] section and kavlet-cli's --adapter name it:
// "auto", "ppdev", "direct", "ch341", "ch341:bus 1 port 4", "i2c-dev:1", "simulator",
// "simulator:ch341", "simulator:i2c-dev", "spidev:0.1", "simulator:spidev", "ch347",
// "ch347:bus 1 port 4", "simulator:ch347", "serprog:/dev/ttyACM0[:BAUD]", "serprog:tcp:HOST:PORT",
// "simulator:serprog", "ftdi[:SERIAL|:LOCATION][:A-D][:csN]", "simulator:ftdi". The clock is a
// setting of its own.
struct AdapterSetting {
    AdapterKind kind = AdapterKind::Auto;
    int bus = -1;         // I2cDev: N of /dev/i2c-N; SpiDev: B of /dev/spidevB.C
    // Ch341, Ch347: where it is plugged in, empty the only one; Serprog: its line; Ftdi: what
    // follows "ftdi:" (board, channel, chip select), empty for the one plugged in.
    std::string location;
    // The clock asked for (--speed, Speed=), in kHz, of whichever adapter has a settable one; 0:
    // the adapter's own choice. The adapter runs the fastest it has at or below it.
    unsigned kilohertz = 0;
    int chipSelect = -1;      // SpiDev: C of /dev/spidevB.C

    // nullopt for a text that names no adapter (or i2c-dev or spidev without its numbers).
    static std::optional<AdapterSetting> parse(const std::string &text);
    std::string text() const;
    bool simulated() const;
    // Why this adapter's socket cannot hold that part whatever the device named (Socket=,
    // --socket): it is no simulator, or the chip list has no such part; empty when it can. Whether
    // the simulator has the part's bus shows once it is chosen (SimulatedSocket::requireHeldBus).
    std::string socketProblem(const std::string &part) const;
    // The forms parse() takes, for messages.
    static const char *forms();
    // What is wrong in a text that starts as an FTDI board's name, which parse() refused; empty
    // for any other text, for which forms() says it.
    static std::string ftdiProblem(const std::string &text);
    // A clock as --speed and Speed= give it: kHz, a whole number; nullopt for anything else.
    static std::optional<unsigned> parseKilohertz(const std::string &text);
    // What parseKilohertz() takes, for messages.
    static const char *kilohertzForm();
};
