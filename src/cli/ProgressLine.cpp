#include "ProgressLine.h"

#include "ChipAddress.h"

#include "Interruption.h"

#include <cstdio>

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

std::string minutesSeconds(double seconds)
{
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

ProgressLine::ProgressLine(std::ostream &out, bool enabled) : out_(out), enabled_(enabled)
{
}

ProgressLine::~ProgressLine()
{
    breakLine();
}

void ProgressLine::breakLine()
{
    if (drawnWidth_ > 0)
        out_ << '\n' << std::flush;
    drawnWidth_ = 0;
}

void ProgressLine::begin(const std::string &label, uint32_t total)
{
    label_ = label;
    total_ = total;
    started_ = Clock::now();
    lastDrawn_ = Clock::time_point();
    lastPercent_ = 0;
    lastAddress_ = 0;
    done_ = 0;
}

void ProgressLine::end()
{
    if (!enabled_ || done_ == 0)
        return;
    // The pass did all it had to: a write of a short image, or of a few pages, is done too.
    lastPercent_ = 100;
    draw(true);
    out_ << '\n' << std::flush;
    drawnWidth_ = 0;
}

void ProgressLine::pumpEvents()
{
    Interruption::check();
}

void ProgressLine::showProgress(int percent, uint32_t address)
{
    lastPercent_ = percent;
    lastAddress_ = address;
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastDrawn_ < kRedrawEvery)
        return;
    lastDrawn_ = now;
    draw(false);
}

void ProgressLine::showData(uint8_t)
{
    // Every byte a pass handles is shown once, wherever it is on the chip.
    ++done_;
}

void ProgressLine::draw(bool finished)
{
    std::string line = format(label_, lastPercent_, lastAddress_, chipSize_, done_, total_,
                              Clock::now() - started_, finished);
    const size_t width = line.size();
    if (width < drawnWidth_)
        line.append(drawnWidth_ - width, ' '); // wipe what a longer line left behind
    drawnWidth_ = width;
    out_ << '\r' << line << std::flush;
}

std::string ProgressLine::format(const std::string &label, int percent, uint32_t address, uint32_t chipSize,
                                 uint32_t done, uint32_t total, std::chrono::duration<double> elapsed,
                                 bool finished)
{
    char head[64];
    std::snprintf(head, sizeof head, "%-12s %3d%%  ", label.c_str(), percent);
    std::string line = head + ChipAddress::text(address, chipSize);
    const double seconds = elapsed.count();
    if (seconds <= 0.0 || done == 0)
        return line;
    const double rate = done / seconds;
    const double left = done < total ? (total - done) / rate : 0.0;
    char tail[64];
    std::snprintf(tail, sizeof tail, "  %6.0f B/s  %s %s", rate,
                  minutesSeconds(finished ? seconds : left).c_str(), finished ? "taken" : "left");
    return line + tail;
}
