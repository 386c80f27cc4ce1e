#pragma once

#include "UsbBulkPipe.h"

#include <memory>
#include <vector>

// Passes every transfer on to the pipe behind it and keeps the bytes of each bulk OUT, so a
// test sees exactly what went over the wire.
class RecordingPipe : public UsbBulkPipe {
public:
    explicit RecordingPipe(std::shared_ptr<UsbBulkPipe> pipe) : pipe_(std::move(pipe)) {}

    void startOut(const std::vector<uint8_t> &data) override
    {
        sent.push_back(data);
        pipe_->startOut(data);
    }
    void startIn(std::size_t length) override { pipe_->startIn(length); }
    std::optional<Completion> wait(std::chrono::milliseconds timeout) override { return pipe_->wait(timeout); }
    void cancel() override { pipe_->cancel(); }
    std::string location() const override { return pipe_->location(); }
    std::chrono::microseconds elapsed() const override { return pipe_->elapsed(); }
    void pause(std::chrono::microseconds time) override { pipe_->pause(time); }

    std::vector<std::vector<uint8_t>> sent;

private:
    std::shared_ptr<UsbBulkPipe> pipe_;
};
