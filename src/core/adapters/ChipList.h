#pragma once

#include "EepromType.h"
#include "Spi25Type.h"
#include "SpiFlashType.h"

#include <string>
#include <vector>

// The chip list the program runs with: the shipped chips.txt (the built-in copy when it cannot
// be found), then the system's list and the user's, each adding parts or replacing the part of
// the same kind and name. Read strictly: a line that is not right stops the reading with its
// file and line.
class ChipList {
public:
    static constexpr const char *kFileName = "chips.txt";

    // $KAVLET_DATA_DIR/chips.txt where that is set, else share/kavlet/chips.txt beside the
    // program's bin folder (the build tree's tests set the first); empty when it is not there.
    static std::string shippedFile();
    // /etc/kavlet/chips.txt, then $XDG_CONFIG_HOME/kavlet/chips.txt: read if they exist.
    static std::vector<std::string> ownFiles();
    // base, or the built-in list when base is empty, then those of files that exist. Throws
    // ChipListError naming the file and line, or the file that cannot be read.
    static ChipList read(const std::string &base, const std::vector<std::string> &files);
    // read(shippedFile(), ownFiles()) put in the tables, before anything looks at them.
    static void load();

    void install() const;

    std::vector<SpiFlashType> flashes;
    std::vector<Spi25Type> spiEeproms;
    std::vector<EepromType> i2cEeproms;

private:
    void add(const std::string &text, const std::string &file);
};
