#include "DetectReport.h"

#include "ChipDetector.h"
#include "HexDigits.h"

void DetectReport::print(std::ostream &out, const ChipDetection &detection)
{
    if (detection.empty()) {
        out << "Nothing answers at 0x50-0x57: the socket is empty, the chip has no power, or the adapter is not "
               "connected to it.\n";
        return;
    }
    out << "Answering:";
    for (const uint8_t address : detection.answering)
        out << " 0x" << hexDigits(address, 2);
    out << " (measured; as one chip with its address pins low: " << detection.answering.size()
        << (detection.answering.size() == 1 ? " block)\n" : " blocks)\n");
    printWidth(out, detection);
    printSize(out, detection);
    printFit(out, detection);
}

void DetectReport::printWidth(std::ostream &out, const ChipDetection &detection)
{
    out << "Address bytes: ";
    switch (detection.width) {
    case ChipDetection::Width::Measured:
        out << *detection.addressBytes << " (measured: reads land where " << *detection.addressBytes
            << " word-address " << (*detection.addressBytes == 1 ? "byte sends" : "bytes send")
            << " them, and not with " << (*detection.addressBytes == 1 ? "two" : "one") << ")\n";
        return;
    case ChipDetection::Width::Undecided:
        out << "not known: reads with one and with two come back alike, because the first 128 bytes repeat "
               "(a blank chip reads FF everywhere)\n";
        return;
    case ChipDetection::Width::Inconsistent:
        out << "not known: reads land where they were sent with neither one nor two; this does not behave like "
               "a serial EEPROM\n";
        return;
    }
}

void DetectReport::printSize(std::ostream &out, const ChipDetection &detection)
{
    out << "Size: ";
    switch (detection.sizeFinding) {
    case ChipDetection::Size::Measured:
        out << *detection.size << " bytes (measured: a sequential read from byte " << *detection.size - 1
            << " goes on with the bytes at the start)\n";
        return;
    case ChipDetection::Size::NoWidth:
        out << "not measured: that needs the number of address bytes\n";
        return;
    case ChipDetection::Size::NoType:
        out << "not measured: no type in the catalogue answers at exactly these addresses (several chips, or "
               "address pins not low?)\n";
        return;
    case ChipDetection::Size::UniformStart:
        out << "not measured: the first bytes all hold the same value, so the start cannot be told where the "
               "memory wraps\n";
        return;
    case ChipDetection::Size::NoWrap:
        out << "not measured: no read wraps to the start where a type that answers at these addresses ends "
               "(several chips?)\n";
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
    if (detection.sure())
        out << "Sure: yes: the addresses, the address bytes and the size were measured.\n"
               "Assumed: one chip, its address pins low; a read rolls over from its last byte to its first, as\n"
               "datasheets say; it does not hold at its start the bytes found where a smaller type would end.\n";
    else
        out << "Sure: no: the types listed agree with what was measured; the rest is not known.\n"
               "Assumed: one chip, its address pins low.\n";
    out << "Not seen: page size and write time, which only a write would show.\n";
}
