#pragma once

// A decoded exchange in a technician's words, the same in every locale: what the request
// asked and what came back ("read holding 100+2: 1 0x0001, 255 0x00FF", "write single coil
// 17 = on", "read input 0+4: exception 2 illegal data address").
//
// Short lists stay on the line: up to 4 registers, 32 bits, 16 raw bytes, 3 identification
// objects. Longer ones go to rows under it, each led by the address (or offset) of its
// first item: 8 registers, 64 bits, 16 bytes or one object a row. A row of registers is at
// most 119 columns with its indent (126 for a read/write's, labelled "read" or "write"),
// whatever the answer: a 125-register read gives 16 rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtu {

struct ExchangeText
{
    std::string line;
    std::vector<std::string> rows;
};

// The request PDU and its answer's (answer nullptr: none came, or none to trust).
ExchangeText exchangeText(const std::uint8_t *request, std::size_t requestLength,
                          const std::uint8_t *answer, std::size_t answerLength);
// The line, then each row on a line of its own indented by two spaces; no line end.
std::string joinedText(const ExchangeText &text);

// A device's string in double quotes: quote and backslash escaped, a control character or a
// byte above 0x7E as \n, \r, \t or \xNN.
std::string quoted(const std::string &value);

} // namespace rtu
