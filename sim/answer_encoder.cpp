/*
 * Gets finished RTU answers out of libmodbus by giving its context the write end of a pipe as if
 * it were the serial line. open() must succeed before the other calls, which use the context and
 * mapping unchecked. An answer copies the device's state into the mapping, lets libmodbus write
 * the frame, and then drains the read end.
 */
#include "sim/answer_encoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zsim {

AnswerEncoder::~AnswerEncoder()
{
    if (ctx_)
        modbus_free(ctx_); // the context only borrows the pipe
    if (mapping_)
        modbus_mapping_free(mapping_);
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

bool AnswerEncoder::open(int address, std::string &error)
{
    // Non-blocking, so that draining the pipe ends once it is empty instead of waiting for more.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The framing of an RTU line; the name and the rate are never used on a pipe.
    ctx_ = modbus_new_rtu("answer-encoder", 9600, 'N', 8, 2);
    mapping_ = modbus_mapping_new(1, 0, 6, 0);
    if (!ctx_ || !mapping_ || modbus_set_socket(ctx_, pipe_[1]) != 0 || !setAddress(address)) {
        // Whatever was already created stays in the members, and the destructor releases it.
        error = "cannot set up the answer encoder";
        return false;
    }
    return true;
}

bool AnswerEncoder::setAddress(int address)
{
    return modbus_set_slave(ctx_, address) == 0;
}

std::vector<std::uint8_t> AnswerEncoder::takeEncoded()
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[MODBUS_RTU_MAX_ADU_LENGTH];
    ssize_t n;
    // An empty pipe makes read return -1, which ends the loop.
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

std::vector<std::uint8_t> AnswerEncoder::answer(const std::uint8_t *request, int length,
                                                const std::uint16_t *registers, int registerCount,
                                                bool coil)
{
    // Bounded by both counts; registers not supplied keep their earlier values.
    for (int i = 0; i < registerCount && i < mapping_->nb_registers; ++i)
        mapping_->tab_registers[i] = registers[i];
    mapping_->tab_bits[0] = coil ? 1 : 0;
    // A write request changes only the mapping, never the caller's registers.
    if (modbus_reply(ctx_, request, length, mapping_) < 0)
        return {};
    return takeEncoded();
}

std::vector<std::uint8_t> AnswerEncoder::exceptionAnswer(const std::uint8_t *request, int code)
{
    if (modbus_reply_exception(ctx_, request, static_cast<unsigned>(code)) < 0)
        return {};
    return takeEncoded();
}

} // namespace zsim
