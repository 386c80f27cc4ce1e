#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One part of a chip list: "<kind> <name> key=value ...", a value with spaces in double quotes.
// Read strictly: a field is read once, by the parser of its kind, and finish() refuses one that
// no parser took, so a misspelt key is an error rather than a default. Every error is a
// ChipListError naming the line's origin ("file:line").
class ChipListLine {
public:
    ChipListLine(const std::string &text, std::string origin);

    // The parts of a whole list, blank lines and # comments left out; file names the origins.
    static std::vector<ChipListLine> split(const std::string &text, const std::string &file);

    const std::string &kind() const { return kind_; }
    const std::string &name() const { return name_; }
    const std::string &origin() const { return origin_; }

    bool has(const std::string &key) const { return fields_.count(key) != 0; }
    // The field's value; a missing field is an error. Each takes the field (see finish).
    std::string text(const std::string &key);
    std::vector<std::string> list(const std::string &key);
    uint32_t bytes(const std::string &key);
    uint32_t number(const std::string &key);
    uint8_t hexByte(const std::string &key);
    // yes or no; fallback when the field is not there.
    bool flag(const std::string &key, bool fallback);

    // The parts of a composite value ("4K/20h/45ms/400ms"), key naming the field in errors.
    uint32_t bytesOf(const std::string &key, const std::string &value) const;
    uint8_t hexByteOf(const std::string &key, const std::string &value) const;
    // A time with its unit (us, ms, s), which must be whole in Duration's unit.
    template <typename Duration>
    Duration timeOf(const std::string &key, const std::string &value) const
    {
        const std::chrono::microseconds time = microsecondsOf(key, value);
        const Duration whole = std::chrono::duration_cast<Duration>(time);
        if (whole != time)
            fail(key + "=" + value + " is finer than the field takes");
        return whole;
    }
    template <typename Duration>
    Duration time(const std::string &key)
    {
        return timeOf<Duration>(key, text(key));
    }
    // "typical/max" as two values.
    std::vector<std::string> pair(const std::string &key, const std::string &value) const;

    // Throws for a field that no parser took.
    void finish() const;
    [[noreturn]] void fail(const std::string &why) const;

private:
    std::chrono::microseconds microsecondsOf(const std::string &key, const std::string &value) const;
    uint32_t numberOf(const std::string &key, const std::string &digits, uint32_t scale) const;

    std::string origin_;
    std::string kind_;
    std::string name_;
    std::map<std::string, std::string> fields_;
};
