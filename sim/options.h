#pragma once

// Command line of zemra-sim. Parsing is pure so that every refusal can be tested.

#include "sim/device_model.h"
#include "sim/faults.h"

#include <optional>
#include <string>
#include <vector>

namespace zsim {

struct Options
{
    std::string port;
    // --pty: the simulator makes its port, a pseudo-terminal reached at this path, instead.
    std::string pty;
    // --listen, which may repeat: listening ends on the simulator's own bus, reached at these
    // paths, each hearing the whole bus.
    std::vector<std::string> listen;
    // --poll: the simulator's own master polls the device every this many ms (0: none).
    int pollMs = 0;
    int address = 1;
    int baud = 9600;
    char parity = 'N'; // libmodbus letters: N, E, O
    int stopBits = 2;
    int model = ModelA; // ModelA or ModelB of device/frames.h
    Motion motion;
    std::optional<std::uint64_t> seed; // none: taken from the clock and printed
    std::vector<FaultRule> faults;
    FaultParams faultParams;
    bool pace = false;    // each byte takes its time on the line, in both directions
    int turnaroundMs = 0; // from the request's last byte to the answer's first
    // The master's end behaves like a USB adapter: bytes toward the master are handed over
    // when its latency timer fires (0: as each arrives), and the request comes back first.
    int adapterLatencyMs = 0;
    bool echo = false;
    // The log's request times as the system clock's seconds since the epoch, to be set
    // beside other programs' wall times; otherwise seconds since the start.
    bool wallClock = false;

    Options()
    {
        motion.speed = 1000;
        motion.refEvery = 10000;
    }
};

struct ParseResult
{
    std::optional<Options> options; // set when the command line is good, without --help/--version
    bool help = false;
    bool version = false;
    std::string error; // one line, without the program name
};

// Options as getopt_long reads them: -a5, -a 5, --address=5, --address 5 and unambiguous
// abbreviations (--addr=5); "--" ends the options, so that a port may begin with "-".
ParseResult parseOptions(const std::vector<std::string> &args);

// The --help text, output format included. zemra-sim(1) is made from it.
std::string usage();

// The --version text: program, package and version.
std::string versionText();

// The long names of every option the parser knows, "--address" and so on.
std::vector<std::string> optionNames();

// The letter the ready line and the log carry: "A" or "B" (the name is device/line_values.h's).
const char *modelLetter(int model);

// The name the ready line carries of a libmodbus parity letter: "none", "even" or "odd"
// (device/line_values.h's).
const char *parityName(char parity);

} // namespace zsim
