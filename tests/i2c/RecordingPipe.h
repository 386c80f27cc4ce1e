#pragma once

#include "UsbBulkPipe.h"

#include <memory>
#include <vector>

// Passes every transfer on to the pipe behind it and keeps the bytes of each bulk OUT, so a
// test sees exactly what went over the wire.
class RecordingPipe : public UsbBulkPipe {
public:
    explicit RecordingPipe(std::shared_ptr<UsbBulkPipe> pipe) : pipe_(std::move(pipe)) {}

    void bulkOut(const uint8_t *data, std::size_t length, std::chrono::milliseconds timeout) override
    {
        sent.emplace_back(data, data + length);
        pipe_->bulkOut(data, length, timeout);
    }
    std::size_t bulkIn(uint8_t *data, std::size_t length, std::chrono::milliseconds timeout) override
    {
        return pipe_->bulkIn(data, length, timeout);
    }
    std::string location() const override { return pipe_->location(); }
    std::chrono::microseconds elapsed() const override { return pipe_->elapsed(); }
    void pause(std::chrono::microseconds time) override { pipe_->pause(time); }

    std::vector<std::vector<uint8_t>> sent;

private:
    std::shared_ptr<UsbBulkPipe> pipe_;
};
