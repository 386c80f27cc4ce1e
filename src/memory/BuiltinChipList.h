#pragma once

// data/chips.txt as it was when the program was built: the chip list the program falls back
// on when the shipped file is not found, and the one every layer below the loader starts from.
class BuiltinChipList {
public:
    static constexpr const char *kOrigin = "built-in chip list";
    static const char *text();
};
