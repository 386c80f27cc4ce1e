#include "OutputStreamBuffer.h"

OutputStreamBuffer::OutputStreamBuffer(std::string target) : target_(std::move(target))
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputStreamBuffer::~OutputStreamBuffer() = default;

void OutputStreamBuffer::finish()
{
    drain();
    if (file_)
        file_->commit();
    file_.reset();
}

OutputStreamBuffer::int_type OutputStreamBuffer::overflow(int_type c)
{
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int OutputStreamBuffer::sync()
{
    drain();
    return 0;
}

void OutputStreamBuffer::drain()
{
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size == 0)
        return;
    if (!file_)
        file_ = std::make_unique<OutputFile>(target_);
    // Emptied first: after a failure nothing is written twice.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    file_->write(reinterpret_cast<const uint8_t *>(buffer_.data()), size);
}
