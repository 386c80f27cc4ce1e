#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Reads a Value Change Dump as a waveform viewer would, and decodes the I2C bus on its "scl" and
// "sda" wires the way the bus defines it: written for the tests, apart from the program's writer.
namespace VcdReader {

struct Change {
    uint64_t time;
    std::string wire;
    char value;
};

// The parts a waveform viewer needs: header keywords, the wires by identifier, the timed changes.
struct Vcd {
    std::string timescale;
    std::map<std::string, std::string> wireById;
    std::vector<Change> changes;
    bool definitionsEnded = false;
};

inline Vcd parse(const std::string &text)
{
    Vcd vcd;
    std::istringstream words(text);
    uint64_t time = 0;
    for (std::string word; words >> word;) {
        if (word == "$timescale") {
            words >> vcd.timescale;
        } else if (word == "$var") {
            std::string type, width, id, name;
            words >> type >> width >> id >> name;
            EXPECT_EQ(type, "wire");
            EXPECT_EQ(width, "1");
            vcd.wireById[id] = name;
        } else if (word == "$enddefinitions") {
            vcd.definitionsEnded = true;
        } else if (word[0] == '#') {
            const uint64_t next = std::stoull(word.substr(1));
            EXPECT_GE(next, time) << "time runs backwards";
            time = next;
        } else if (vcd.definitionsEnded && (word[0] == '0' || word[0] == '1' || word[0] == 'x')) {
            EXPECT_TRUE(vcd.wireById.count(word.substr(1))) << word;
            vcd.changes.push_back({time, vcd.wireById[word.substr(1)], word[0]});
        }
    }
    return vcd;
}

// The first byte after each START: the 7-bit address, read or write, and whether it was acknowledged.
struct Addressing {
    unsigned address;
    bool read;
    bool acknowledged;
};

// START: SDA falls while SCL is high; STOP: SDA rises while SCL is high; a bit is SDA when
// SCL rises; the ninth bit of a byte is the acknowledge (low).
inline std::vector<Addressing> addressings(const Vcd &vcd)
{
    std::vector<Addressing> found;
    char scl = '1';
    char sda = '1';
    bool inAddress = false;
    int bits = 0;
    unsigned byte = 0;
    for (const Change &change : vcd.changes) {
        if (change.wire == "sda") {
            if (scl == '1' && sda == '1' && change.value == '0') {
                inAddress = true;
                bits = 0;
                byte = 0;
            } else if (scl == '1' && change.value == '1') {
                inAddress = false;
            }
            sda = change.value;
        } else if (change.wire == "scl") {
            if (scl == '0' && change.value == '1' && inAddress) {
                if (++bits <= 8) {
                    byte = byte << 1 | (sda == '1');
                } else {
                    found.push_back({byte >> 1, (byte & 1) != 0, sda == '0'});
                    inAddress = false;
                }
            }
            scl = change.value;
        }
    }
    return found;
}

} // namespace VcdReader
