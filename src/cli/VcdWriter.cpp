#include "VcdWriter.h"

#include "IoError.h"

#include <cerrno>
#include <cstring>
#include <ctime>

VcdWriter::VcdWriter(const std::string &path) : path_(path)
{
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
        throw IoError("cannot write trace '" + path + "': " + std::strerror(errno));
}

VcdWriter::~VcdWriter()
{
    if (file_)
        std::fclose(file_);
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
    std::fprintf(file_, "$date %s $end\n$version %s $end\n$timescale 1us $end\n", date,
                 version.c_str());
    std::fprintf(file_, "$scope module %s $end\n", scope.c_str());
    for (size_t i = 0; i < wires_.size(); ++i)
        std::fprintf(file_, "$var wire 1 %c %s $end\n", idOf(static_cast<int>(i)),
                     wires_[i].name.c_str());
    std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
    for (size_t i = 0; i < wires_.size(); ++i)
        std::fprintf(file_, "%c%c\n", wires_[i].value, idOf(static_cast<int>(i)));
    std::fputs("$end\n", file_);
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
        std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(timeUs));
        lastTime_ = timeUs;
        timeWritten_ = true;
    }
    std::fprintf(file_, "%c%c\n", level, idOf(wire));
}

void VcdWriter::finish()
{
    std::FILE *file = file_;
    if (!file)
        return;
    file_ = nullptr;
    const bool failed = std::ferror(file) != 0;
    const int closeError = std::fclose(file) != 0 ? errno : 0;
    if (failed || closeError)
        throw IoError("cannot write trace '" + path_ + "': "
                      + std::strerror(closeError ? closeError : EIO));
}
