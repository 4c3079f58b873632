#pragma once

// Line faults that the simulated device can put on its answers, chosen per request by count
// or by rate, reproducible from a seed. Pure: the caller writes the chunks and waits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zsim {

// In the order they are applied to one answer.
enum class FaultKind
{
    NoAnswer,
    Burst,
    Exception,
    OtherAddress,
    BadCrc,
    Garbage,
    Trailing, // one byte after the answer: the glitch a transceiver leaves releasing the line
    Split,
    Delay
};
constexpr int FaultKindCount = 9;

const char *faultName(FaultKind kind);

// Which requests a fault hits: requests are numbered from 1 in the order the device receives
// them at its own address. Either `count` requests from number `first` on, the last `count`
// of every `period` requests (a device that stalls now and then), or each request with
// probability `rate`.
struct Trigger
{
    std::uint64_t first = 1;
    std::uint64_t count = 0;
    std::uint64_t period = 0;
    std::optional<double> rate;

    bool hits(std::uint64_t request) const
    {
        if (period > 0)
            return request >= 1 && (request - 1) % period >= period - count;
        return request >= first && request - first < count;
    }
};

// "N" (the first N requests), "N@K" (N requests from request K), "N/M" (the last N of every
// M: "1/20" is every 20th), "P%" or "0.P" (a rate).
std::optional<Trigger> parseTrigger(std::string_view text);

struct FaultRule
{
    FaultKind kind;
    Trigger trigger;
};

struct FaultParams
{
    int exceptionCode = 0x04; // server device failure
    int splitGapMs = 50;
    int delayMs = 300;
    int garbageBytes = 4;
    int trailingByte = 0x00;
    int burstBytes = 300;
};

// A set of faults for one answer.
class FaultSet
{
public:
    bool has(FaultKind kind) const { return bits_ & bit(kind); }
    void add(FaultKind kind) { bits_ |= bit(kind); }
    bool empty() const { return bits_ == 0; }
    // No answer and a burst replace the answer; whatever else fired is then not seen.
    FaultSet effective() const;

private:
    static unsigned bit(FaultKind kind) { return 1u << static_cast<unsigned>(kind); }
    unsigned bits_ = 0;
};

// The address another slave would have: the next one, after 247 back to 1.
int otherAddress(int ownAddress);

// "no-answer", "split gap=50 delay ms=300", ...: the faults of one answer for the log.
std::string describe(FaultSet faults, const FaultParams &params, int ownAddress);

// Bytes written in one go after waiting waitMs.
struct Chunk
{
    int waitMs = 0;
    std::vector<std::uint8_t> bytes;
};

class FaultPlan
{
public:
    FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed);

    // The faults for request number `request`. Each rate rule draws once per request,
    // fired or not, so the same seed gives the same choices.
    FaultSet choose(std::uint64_t request);

    // How a complete answer frame (address, PDU, CRC) goes on the line under `faults`.
    // An exception answer is the caller's: it builds that frame instead of the normal one.
    std::vector<Chunk> shape(std::vector<std::uint8_t> frame, FaultSet faults,
                             const FaultParams &params);

private:
    std::vector<std::uint8_t> randomBytes(std::size_t count);

    std::vector<FaultRule> rules_;
    std::mt19937_64 choices_; // fixed output sequence for a seed on every platform
    std::mt19937_64 noise_;   // garbage and burst bytes, apart so they do not shift choices
};

} // namespace zsim
