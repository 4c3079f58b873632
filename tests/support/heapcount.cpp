// The allocator hooks that count heap calls (heapcount.h). The counter-text test links them;
// bench/compare preloads them as libheapcount.so into a program it measures, where the count
// lives in a shared file so that another process can read it at any time without disturbing
// the one measured:
//
//   HEAPCOUNT_FILE=/tmp/counts LD_PRELOAD=build/bench/libheapcount.so program
//   od -An -t u8 -N8 /tmp/counts          # heap calls so far
//
// The file must exist and hold at least 8 bytes. Without HEAPCOUNT_FILE the calls are
// counted in this process only.

#include "heapcount.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// AddressSanitizer brings an allocator of its own, which these hooks would bypass: under it
// they are left out and nothing is counted.
#if defined(__SANITIZE_ADDRESS__)
#define ZEMRA_HEAP_HOOKS 0
#else
#define ZEMRA_HEAP_HOOKS 1
#endif

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

std::uint64_t localCount = 0;
// Until the constructor has mapped the file (the dynamic loader allocates before it runs),
// and when there is no file, the calls are counted here.
std::uint64_t *counter = &localCount;

// open and mmap do not allocate, so they are safe to call from inside the allocator's hooks.
__attribute__((constructor)) void mapCounterFile()
{
    const char *path = getenv("HEAPCOUNT_FILE");
    if (path == nullptr || *path == '\0')
        return;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *shared = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (shared == MAP_FAILED)
        return;
    auto *sharedCounter = static_cast<std::uint64_t *>(shared);
    __atomic_store_n(sharedCounter, __atomic_load_n(&localCount, __ATOMIC_RELAXED),
                     __ATOMIC_RELAXED);
    counter = sharedCounter;
}

} // namespace

namespace heapcount {

bool active()
{
    return ZEMRA_HEAP_HOOKS != 0;
}

std::uint64_t calls()
{
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}

} // namespace heapcount

#if ZEMRA_HEAP_HOOKS
namespace {
void count()
{
    __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
}
} // namespace

extern "C" {

void *malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

void *calloc(std::size_t countOf, std::size_t size)
{
    count();
    return __libc_calloc(countOf, size);
}

void *realloc(void *pointer, std::size_t size)
{
    count();
    return __libc_realloc(pointer, size);
}

void free(void *pointer)
{
    if (pointer == nullptr)
        return; // nothing reaches the heap
    count();
    __libc_free(pointer);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    count();
    void *pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *out = pointer;
    return 0;
}

} // extern "C"
#endif
