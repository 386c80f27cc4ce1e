#include "SimBusDecoder.h"

#include <cstdio>

std::string formatBusEvents(const std::vector<SimBusEvent> &events)
{
    std::string text;
    for (const SimBusEvent &event : events) {
        if (!text.empty())
            text += ' ';
        switch (event.kind) {
        case SimBusEvent::Kind::Start: text += 'S'; break;
        case SimBusEvent::Kind::Stop: text += 'P'; break;
        case SimBusEvent::Kind::Byte: {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", event.value);
            text += hex;
            text += event.ack ? '-' : '+';
            break;
        }
        }
    }
    return text;
}

namespace {

void emit(std::vector<SimBusEvent> *out, const SimBusEvent &event)
{
    if (out)
        out->push_back(event);
}

} // namespace

void SimBusDecoder::onLines(bool scl, bool sda, uint64_t timeUs, std::vector<SimBusEvent> *out)
{
    if (scl && scl_ && sda != sda_) {
        if (sda) {
            emit(out, {SimBusEvent::Kind::Stop, 0, 0, timeUs});
            inFrame_ = false;
        } else {
            emit(out, {SimBusEvent::Kind::Start, 0, 0, timeUs});
            inFrame_ = true;
            shift_ = 0;
            bits_ = 0;
        }
    } else if (scl && !scl_ && inFrame_) {
        shift_ = static_cast<uint16_t>((shift_ << 1) | (sda ? 1 : 0));
        if (++bits_ == 9) {
            emit(out, {SimBusEvent::Kind::Byte, static_cast<uint8_t>(shift_ >> 1),
                           static_cast<uint8_t>(shift_ & 1), timeUs});
            shift_ = 0;
            bits_ = 0;
        }
    }
    scl_ = scl;
    sda_ = sda;
}
