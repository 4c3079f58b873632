#pragma once

#include <cstdint>

// Heap calls counted by the allocator hooks of heapcount.cpp. Linked into a program (the
// counter-text test) or preloaded into one (libheapcount.so, for bench/compare), they take
// the place of malloc, calloc, realloc, the aligned allocations and free, count each call
// and hand it on to glibc's allocator.
namespace heapcount {

// Whether the hooks are in place: not under AddressSanitizer, which brings an allocator of
// its own that they would bypass.
bool active();

// Heap calls so far, by every thread of the process (a free of a null pointer does not
// reach the heap and does not count).
std::uint64_t calls();

} // namespace heapcount
