#include "DetectReport.h"

#include "ChipDetector.h"
#include "HexDigits.h"

void DetectReport::print(std::ostream &out, const ChipDetection &detection)
{
    if (detection.empty()) {
        out << "Nothing answers at 0x50-0x57, also after waiting "
            << ChipDetector::writeCycleDeadline().count() / 1000
            << " ms for a write cycle to end: the socket is empty, the chip has no power, or the adapter is not "
               "connected to it.\n";
        return;
    }
    out << "Answering:";
    for (const uint8_t address : detection.answering)
        out << " 0x" << hexDigits(address, 2);
    out << (detection.waitedForWriteCycle ? " (measured, once a write cycle had ended)\n" : " (measured)\n");
    printWidth(out, detection);
    printDevices(out, detection);
    printSize(out, detection);
    printFit(out, detection);
}

void DetectReport::printWidth(std::ostream &out, const ChipDetection &detection)
{
    out << "Address bytes: ";
    switch (detection.width) {
    case ChipDetection::Width::One:
        out << "1 (measured: reads land where one word-address byte sends them)\n";
        return;
    case ChipDetection::Width::NotOne:
        out << "2 (measured: reads do not land where one word-address byte sends them; two are never sent, as a "
               "device with one would store the second)\n";
        return;
    case ChipDetection::Width::Undecided:
        out << "not known: the first 128 bytes repeat (a blank chip reads FF everywhere), so no read can show "
               "where it landed; two address bytes are not tried, as a device with one would store the second\n";
        return;
    }
}

void DetectReport::printDevices(std::ostream &out, const ChipDetection &detection)
{
    if (detection.answering.size() < 2 || !detection.addressBytes)
        return;
    out << "One device: ";
    switch (detection.devices) {
    case ChipDetection::Devices::One:
        out << "yes (measured: a read at each other address moves the address pointer of 0x"
            << hexDigits(detection.answering.front(), 2) << ")\n";
        return;
    case ChipDetection::Devices::Several:
        out << "no (measured: another address keeps its own address pointer, so another device answers there; "
               "what follows is about the device at 0x"
            << hexDigits(detection.answering.front(), 2) << ")\n";
        return;
    case ChipDetection::Devices::Unknown:
        out << "not known: the bytes repeat, so whether a read at another address moves the pointer of 0x"
            << hexDigits(detection.answering.front(), 2) << " cannot be seen\n";
        return;
    }
}

void DetectReport::printSize(std::ostream &out, const ChipDetection &detection)
{
    out << "Size: ";
    switch (detection.sizeFinding) {
    case ChipDetection::Size::Measured:
        out << *detection.size << " bytes (measured: where the reads come round to the start, and how many "
                                  "addresses one device answers at)\n";
        return;
    case ChipDetection::Size::NoWidth:
        out << "not measured: that needs the number of address bytes\n";
        return;
    case ChipDetection::Size::NoType:
        out << "not measured as a catalogue type: no type answers at exactly these addresses with that size "
               "(address pins not low?)\n";
        return;
    case ChipDetection::Size::UniformStart:
        out << "not measured: the bytes read all hold the same value, so the start cannot be told where the "
               "memory wraps\n";
        return;
    case ChipDetection::Size::Repeating:
        out << "not measured: the blocks repeat from address to address, as on a chip that answers at every "
               "address with fewer blocks of its own\n";
        return;
    case ChipDetection::Size::NoWrap:
        out << "not measured: the reads do not come round to the start where a type that answers at these "
               "addresses ends, or whether they are one device is not known\n";
        return;
    }
}

void DetectReport::printFit(std::ostream &out, const ChipDetection &detection)
{
    out << "Fits:";
    for (const EepromType *type : detection.fitting)
        out << ' ' << type->name;
    if (detection.fitting.empty())
        out << " no type in the catalogue";
    out << '\n';
    for (const std::string &lookalike : detection.lookalikes)
        out << "Answers the same way: " << lookalike << '\n';
    printRepeatingLarger(out, detection);
    if (detection.sure()) {
        out << "Sure: yes: the addresses, the address bytes, one device and the size were measured, and no other\n"
               "type reads so, whatever it holds.\n"
               "Assumed: its address pins low; a read rolls over from its last byte to its first, as datasheets\n"
               "say.\n";
    } else {
        out << "Sure: no: the types listed agree with what was measured; the rest is not known.\n";
        printRisk(out, detection);
    }
    out << "Not seen: page size and write time, which only a write would show; the name printed on the chip "
           "tells them.\n";
}

// The one line the user needs before choosing a type: what a wrong choice would do.
void DetectReport::printRisk(std::ostream &out, const ChipDetection &detection)
{
    if (detection.devices == ChipDetection::Devices::Several) {
        out << "Risk: several devices answer; a type that spans more addresses than 0x"
            << hexDigits(detection.answering.front(), 2) << " would write into the others.\n";
    } else if (!detection.lookalikes.empty()) {
        out << "Risk: written as a type of more blocks than it has, a chip answering at several addresses takes "
               "each block over the same memory, and separate chips are all written: choose by the name printed "
               "on the chip.\n";
    } else if (detection.fitting.size() > 1) {
        out << "Risk: these types are written differently (family, page size or block addresses); written as the "
               "wrong one, pages wrap or bytes land elsewhere: choose by the name printed on the chip.\n";
    } else if (!detection.repeatingLarger.empty()) {
        out << "Risk: taken for the smaller type, a larger chip is read, backed up and written only in its first "
            << *detection.size << " bytes: choose by the name printed on the chip.\n";
    } else {
        out << "Risk: a type chosen on a guess may be larger than the chip, whose blocks then wrap onto each "
               "other: choose by the name printed on the chip.\n";
    }
}

// "Reads the same: a 24C64, 24C128, 24C256 or 24C512 whose bytes repeat every 4096 bytes"
void DetectReport::printRepeatingLarger(std::ostream &out, const ChipDetection &detection)
{
    const std::vector<const EepromType *> &types = detection.repeatingLarger;
    if (types.empty())
        return;
    out << "Reads the same: a ";
    for (std::size_t i = 0; i < types.size(); ++i)
        out << (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") << types[i]->name;
    out << " whose bytes repeat every " << *detection.size << " bytes (only a write could tell; detect never "
           "writes)\n";
}
