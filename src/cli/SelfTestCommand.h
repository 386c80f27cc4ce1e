#pragma once

#include <ostream>

class CliOptions;

// kavlet-cli adapters --self-test: the CH341A's figures its documents leave open, measured with
// no chip selected and printed each with how it was found, for the user to send us. Only a
// CH341A or its model is taken.
class SelfTestCommand {
public:
    // Throws I2cError (no single CH341A, a failure on its pipe) or ChipBusy.
    static void run(const CliOptions &options, std::ostream &out, std::ostream &err);
};
