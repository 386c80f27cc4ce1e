#pragma once

#include <ostream>

struct ChipDetection;

// What detect found, a finding a line, each saying whether it was measured or why not, and
// when it is not sure, what else answers the same way and what a wrong choice would do.
class DetectReport {
public:
    static void print(std::ostream &out, const ChipDetection &detection);

private:
    static void printWidth(std::ostream &out, const ChipDetection &detection);
    static void printDevices(std::ostream &out, const ChipDetection &detection);
    static void printSize(std::ostream &out, const ChipDetection &detection);
    static void printFit(std::ostream &out, const ChipDetection &detection);
    static void printRisk(std::ostream &out, const ChipDetection &detection);
    static void printRepeatingLarger(std::ostream &out, const ChipDetection &detection);
};
