// Fuzz target of the function table's decoder and its text (zemra-cli monitor's words for
// another device's exchange): any request and answer PDUs must decode without a fault of
// memory or arithmetic, and give text of printable characters alone (a device's strings
// escaped), with no row past the layout's bound (124 characters, the indent not counted)
// but where a device's string stands.
//
// Input: one byte whose low 7 bits, plus one, are the request's length (modulo what follows)
// and whose bit 7 leaves the answer out; then the request PDU and the answer PDU.

#include "link/modbus_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "oracle mismatch: %s\n", what);
        std::abort();
    }
}

bool printable(const std::string &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t rest = size - 1;
    const std::size_t requestLength = 1 + (data[0] & 0x7Fu) % rest;
    const std::uint8_t *request = data + 1;
    const std::uint8_t *answer = request + requestLength;
    const std::size_t answerLength = rest - requestLength;
    const bool withAnswer = (data[0] & 0x80u) == 0 && answerLength > 0;
    const rtu::ExchangeText text = rtu::exchangeText(
        request, requestLength, withAnswer ? answer : nullptr, withAnswer ? answerLength : 0);
    expect(printable(text.line), "the line is printable");
    for (const std::string &row : text.rows) {
        expect(printable(row), "a row is printable");
        expect(row.size() <= 124 || row.find('"') != std::string::npos, "a row's length");
    }
    return 0;
}
