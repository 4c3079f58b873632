#pragma once

// A Modbus PDU (function code and data, no address or CRC) taken apart by the function
// table: what a request asked, and what its answer brought back. A PDU that does not hold
// together is said so (fault), never guessed at; a function the table lacks is kept raw.

#include "link/modbus_functions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtu {

struct DecodedRequest
{
    unsigned code = 0;
    const FunctionRow *row = nullptr; // nullptr: a function not in the table
    std::string fault;                // why the PDU is malformed; empty when it holds
    int first = -1;                   // first address (of the read, for read/write)
    int count = -1;                   // quantity read (or written, for the writes)
    int writeFirst = -1;              // read/write registers: the written range
    int writeCount = -1;
    std::vector<std::uint16_t> words; // values written; mask write: AND, OR; diagnostics: data
    std::vector<bool> bits;           // coils written
    int sub = -1;                     // diagnostics: sub-function; encapsulated: MEI type
    int readCode = -1;                // read device identification: read code, first object
    int objectId = -1;
    std::vector<std::uint8_t> raw; // the bytes after the function code
};

struct DeviceObject
{
    int id = 0;
    std::string value;
};

struct DecodedAnswer
{
    unsigned code = 0;
    const FunctionRow *row = nullptr;
    std::string fault;
    int exception = -1; // the exception code of an exception answer
    int first = -1;     // the echo or confirmation of a write
    int count = -1;
    std::vector<std::uint16_t> words; // registers read, FIFO values, echoed value or data
    std::vector<bool> bits;           // bits read (exactly as many as asked)
    int status = -1;                  // exception status byte; event counter and log status
    int eventCount = -1;
    int messageCount = -1;
    int sub = -1;                    // diagnostics: sub-function; encapsulated: MEI type
    std::vector<std::uint8_t> bytes; // server id, events, or the raw bytes
    // Read device identification.
    int readCode = -1;
    int conformity = -1;
    bool moreFollows = false;
    int nextObject = -1;
    std::vector<DeviceObject> objects;
};

DecodedRequest decodeRequest(const std::uint8_t *pdu, std::size_t length);
// The answer to request (nullptr: its request is unknown; reads of bits then give every bit
// of the bytes).
DecodedAnswer decodeAnswer(const std::uint8_t *pdu, std::size_t length,
                           const DecodedRequest *request);

} // namespace rtu
