#include "BusTrace.h"

BusTrace::BusTrace(const std::string &path, const std::string &version, LineProbe chipSda)
    : writer_(path), chipSda_(std::move(chipSda))
{
    // The bus at rest before the run: both lines pulled up.
    scl_ = writer_.addWire("scl", '1');
    sda_ = writer_.addWire("sda", '1');
    sclDriven_ = writer_.addWire("scl_driven");
    sdaDriven_ = writer_.addWire("sda_driven");
    sdaSensed_ = writer_.addWire("sda_sensed");
    if (chipSda_)
        sdaChip_ = writer_.addWire("sda_chip");
    writer_.writeHeader("kavlet_bus", version);
}

std::shared_ptr<PortBackend> BusTrace::wrap(std::shared_ptr<PortBackend> inner)
{
    return std::make_shared<TracingBackend>(
        std::move(inner), [this](const TracingBackend::Access &access) { onAccess(access); });
}

void BusTrace::onAccess(const TracingBackend::Access &access)
{
    if (!started_) {
        start_ = access.time;
        started_ = true;
    }
    const auto sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(access.time - start_);
    const uint64_t time = static_cast<uint64_t>(sinceStart.count());
    using Register = TracingBackend::Register;
    if (access.write && access.reg == Register::Data) {
        const bool scl = access.value & 1;
        if (sclLevel_ && !scl) {
            flush();
            chipLevel_ = true;
        }
        record(time, sclDriven_, scl);
    } else if (access.write && access.reg == Register::Control) {
        record(time, sdaDriven_, access.value & 1);
    } else if (!access.write && access.reg == Register::Status) {
        const bool sensed = (access.value >> 4) & 1;
        record(time, sdaSensed_, sensed);
        if (sdaDrivenLevel_ && !chipSda_)
            chipLevel_ = sensed;
    }
    if (chipSda_) {
        chipLevel_ = chipSda_();
        record(time, sdaChip_, chipLevel_);
    }
}

void BusTrace::record(uint64_t timeUs, int wire, bool value)
{
    if (wire == sclDriven_)
        sclLevel_ = value;
    else if (wire == sdaDriven_)
        sdaDrivenLevel_ = value;
    stretch_.push_back({timeUs, wire, value});
}

void BusTrace::flush()
{
    for (const Change &change : stretch_) {
        writer_.set(change.timeUs, change.wire, change.value);
        if (change.wire == sclDriven_)
            writer_.set(change.timeUs, scl_, change.value);
        else if (change.wire == sdaDriven_)
            writtenSdaDriven_ = change.value;
        writer_.set(change.timeUs, sda_, writtenSdaDriven_ && chipLevel_);
    }
    stretch_.clear();
}

void BusTrace::finish()
{
    flush();
    writer_.finish();
}
