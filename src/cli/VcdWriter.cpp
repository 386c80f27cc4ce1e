#include "VcdWriter.h"

#include "IoError.h"

#include <ctime>

namespace {

constexpr size_t kDrainAt = 1 << 16;

} // namespace

VcdWriter::VcdWriter(const std::string &path) : file_(opened(path))
{
}

OutputFile VcdWriter::opened(const std::string &path)
{
    try {
        return OutputFile(path);
    } catch (const IoError &error) {
        throw IoError(std::string("--trace: ") + error.what());
    }
}

int VcdWriter::addWire(const std::string &name, char initial)
{
    wires_.push_back({name, initial});
    return static_cast<int>(wires_.size() - 1);
}

void VcdWriter::writeHeader(const std::string &scope, const std::string &version)
{
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    put(std::string("$date ") + date + " $end\n$version " + version + " $end\n$timescale 1us $end\n");
    put("$scope module " + scope + " $end\n");
    for (size_t i = 0; i < wires_.size(); ++i)
        put(std::string("$var wire 1 ") + idOf(static_cast<int>(i)) + ' ' + wires_[i].name + " $end\n");
    put("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (size_t i = 0; i < wires_.size(); ++i)
        put({wires_[i].value, idOf(static_cast<int>(i)), '\n'});
    put("$end\n");
    timeWritten_ = true;
}

void VcdWriter::set(uint64_t timeUs, int wire, bool value)
{
    Wire &target = wires_.at(static_cast<size_t>(wire));
    const char level = value ? '1' : '0';
    if (target.value == level)
        return;
    target.value = level;
    if (timeUs < lastTime_)
        timeUs = lastTime_;
    if (timeUs != lastTime_ || !timeWritten_) {
        put("#" + std::to_string(timeUs) + '\n');
        lastTime_ = timeUs;
        timeWritten_ = true;
    }
    put({level, idOf(wire), '\n'});
}

void VcdWriter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    drain();
    if (!failure_.empty())
        throw IoError(failure_);
    try {
        file_.commit();
    } catch (const IoError &error) {
        throw IoError(std::string("--trace: ") + error.what());
    }
}

void VcdWriter::put(const std::string &text)
{
    pending_ += text;
    if (pending_.size() >= kDrainAt)
        drain();
}

void VcdWriter::drain()
{
    const std::string text = std::move(pending_);
    pending_.clear();
    if (!failure_.empty())
        return;
    // A trace that cannot be written must not stop a change of the chip half way: the failure
    // is kept for finish().
    try {
        file_.write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    } catch (const IoError &error) {
        failure_ = std::string("--trace: ") + error.what();
    }
}
