#include "BusTrace.h"

BusTrace::BusTrace(const std::string &path, const std::string &version, LineProbe chipSda)
    : writer_(path), chipSda_(std::move(chipSda))
{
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
    const auto sinceStart = std::chrono::duration_cast<std::chrono::nanoseconds>(access.time - start_);
    const uint64_t time = static_cast<uint64_t>(sinceStart.count());
    using Register = TracingBackend::Register;
    if (access.write && access.reg == Register::Data)
        writer_.set(time, sclDriven_, access.value & 1);
    else if (access.write && access.reg == Register::Control)
        writer_.set(time, sdaDriven_, access.value & 1);
    else if (!access.write && access.reg == Register::Status)
        writer_.set(time, sdaSensed_, (access.value >> 4) & 1);
    if (chipSda_)
        writer_.set(time, sdaChip_, chipSda_());
}

void BusTrace::finish()
{
    writer_.finish();
}
