#pragma once

// USB serial adapters hand received bytes to the host when their latency timer fires, 16 ms
// by default on FTDI chips: a wait that the poll cycle pays on every answer. The serial
// driver's low-latency flag shortens it (to 1 ms on FTDI); an ordinary user may set it.

#include <optional>

namespace lowlatency {

// Sets the flag on the open terminal fd. Returns whether it was set before, to be handed to
// restore(), or nothing when the driver has no such setting (pseudo-terminals, some USB
// drivers) or refuses it: the port is then used as it is.
std::optional<bool> enable(int fd);

// Puts the flag back as it was before enable().
void restore(int fd, bool wasSet);

// Whether the flag is set on fd; nothing when the driver has no such setting.
std::optional<bool> isSet(int fd);

} // namespace lowlatency
