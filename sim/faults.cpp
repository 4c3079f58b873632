/*
 * Decides which faults strike a request and turns a finished answer frame into timed chunks.
 * FaultPlan::choose() collects the kinds whose triggers fire, shape() applies them to the frame in
 * a fixed order, and describe() words a set for the log. Choices and noise bytes come from two
 * generators derived from one seed, so a run repeats when the seed and the sequence of calls are
 * the same. parseTrigger() turns text into the triggers that choose() tests.
 */
#include "sim/faults.h"

#include "link/crc16.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace zsim {

namespace {

// This order is also the order of the words in describe(). The assertion below stops the build
// when the list and FaultKindCount differ in length.
constexpr FaultKind AllKinds[] = {FaultKind::NoAnswer,     FaultKind::Burst,  FaultKind::Exception,
                                  FaultKind::OtherAddress, FaultKind::BadCrc, FaultKind::Garbage,
                                  FaultKind::Trailing,     FaultKind::Split,  FaultKind::Delay};
static_assert(sizeof AllKinds / sizeof AllKinds[0] == FaultKindCount);

std::optional<std::uint64_t> parseCount(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "5x" stops early, "-1" does not parse, and a number beyond 64
    // bits reports an error.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// 53 random bits as a double in [0, 1): the same on every platform, unlike the
// standard distributions.
double unit(std::mt19937_64 &gen)
{
    // The largest result is 1 - 2^-53, so with the strict comparison in choose() a rate of 1 fires
    // on each draw and a rate of 0 on none.
    return double(gen() >> 11) * 0x1.0p-53;
}

void setCrc(std::vector<std::uint8_t> &frame)
{
    // The last two bytes are the place of the CRC; a shorter frame has nothing to cover and is
    // left alone.
    if (frame.size() < 3)
        return;
    const std::uint16_t crc = modbusCrc16(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF); // low byte first
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

} // namespace

const char *faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::NoAnswer:
        return "no-answer";
    case FaultKind::Burst:
        return "burst";
    case FaultKind::Exception:
        return "exception";
    case FaultKind::OtherAddress:
        return "other-address";
    case FaultKind::BadCrc:
        return "bad-crc";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::Trailing:
        return "trailing";
    case FaultKind::Split:
        return "split";
    case FaultKind::Delay:
        return "delay";
    }
    return "?";
}

// The order of the tests decides the meaning: "0.5%" is a rate of 0.005 because the percent sign
// is looked at before the point, and "1.0" is a rate while "1" is one request.
std::optional<Trigger> parseTrigger(std::string_view text)
{
    Trigger trigger;
    if (!text.empty() && text.back() == '%') {
        const std::string number(text.substr(0, text.size() - 1));
        char *end = nullptr;
        const double percent = std::strtod(number.c_str(), &end);
        // The range test is written in the positive and negated so that "nan", which strtod
        // accepts, is refused too.
        if (number.empty() || *end != '\0' || !(percent >= 0 && percent <= 100))
            return std::nullopt;
        trigger.rate = percent / 100;
        return trigger;
    }
    if (text.find('.') != std::string_view::npos) {
        const std::string number(text);
        char *end = nullptr;
        const double rate = std::strtod(number.c_str(), &end);
        if (*end != '\0' || !(rate >= 0 && rate <= 1))
            return std::nullopt;
        trigger.rate = rate;
        return trigger;
    }
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto count = parseCount(text.substr(0, slash));
        const auto period = parseCount(text.substr(slash + 1));
        // Trigger::hits() subtracts count from period in unsigned arithmetic, so count must not
        // exceed it. "1/20" gives 20 - 1 = 19, which request 20 reaches as (20 - 1) % 20.
        if (!count || !period || *count < 1 || *count > *period)
            return std::nullopt;
        trigger.count = *count;
        trigger.period = *period;
        return trigger;
    }
    // Without '@' the position is npos, so substr takes the whole text and first stays 1. "2@5"
    // hits requests 5 and 6; "0" is accepted and hits none.
    const auto at = text.find('@');
    const auto count = parseCount(text.substr(0, at));
    if (!count)
        return std::nullopt;
    trigger.count = *count;
    if (at != std::string_view::npos) {
        const auto first = parseCount(text.substr(at + 1));
        if (!first || *first < 1)
            return std::nullopt;
        trigger.first = *first;
    }
    return trigger;
}

// With both kinds set, no answer wins over the burst.
FaultSet FaultSet::effective() const
{
    FaultSet only;
    if (has(FaultKind::NoAnswer)) {
        only.add(FaultKind::NoAnswer);
        return only;
    }
    if (has(FaultKind::Burst)) {
        only.add(FaultKind::Burst);
        return only;
    }
    return *this;
}

int otherAddress(int ownAddress)
{
    return ownAddress >= 247 ? 1 : ownAddress + 1;
}

std::string describe(FaultSet faults, const FaultParams &params, int ownAddress)
{
    std::string text;
    for (FaultKind kind : AllKinds) {
        if (!faults.has(kind))
            continue;
        if (!text.empty())
            text += ' ';
        text += faultName(kind);
        switch (kind) {
        case FaultKind::Burst:
            text += " bytes=" + std::to_string(params.burstBytes);
            break;
        case FaultKind::Exception: {
            char code[8];
            // The mask keeps the code to two hex digits, so that even a negative number fits the
            // buffer.
            std::snprintf(code, sizeof code, "%02X", params.exceptionCode & 0xFF);
            text += std::string(" code=") + code;
            break;
        }
        case FaultKind::OtherAddress:
            text += " slave=" + std::to_string(otherAddress(ownAddress));
            break;
        case FaultKind::Garbage:
            text += " bytes=" + std::to_string(params.garbageBytes);
            break;
        case FaultKind::Trailing: {
            char byte[8];
            std::snprintf(byte, sizeof byte, "%02X", params.trailingByte & 0xFF);
            text += std::string(" byte=") + byte;
            break;
        }
        case FaultKind::Split:
            text += " gap=" + std::to_string(params.splitGapMs);
            break;
        case FaultKind::Delay:
            text += " ms=" + std::to_string(params.delayMs);
            break;
        default:
            break;
        }
    }
    return text;
}

// The noise generator gets an altered seed so that it does not repeat the sequence of the choices.
FaultPlan::FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed)
    : rules_(std::move(rules)), choices_(seed), noise_(seed ^ 0x9E3779B97F4A7C15ull)
{
}

FaultSet FaultPlan::choose(std::uint64_t request)
{
    FaultSet set;
    for (const FaultRule &rule : rules_) {
        const Trigger &t = rule.trigger;
        if (t.rate) {
            // Each draw advances the generator, even if the kind is already in the set; a second
            // call for the same request would shift the later choices.
            if (unit(choices_) < *t.rate)
                set.add(rule.kind);
        } else if (t.hits(request)) {
            set.add(rule.kind);
        }
    }
    return set;
}

std::vector<std::uint8_t> FaultPlan::randomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // One generator step per byte, so the number of bytes asked for affects the noise that
    // follows.
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(noise_() >> 56);
    return bytes;
}

std::vector<Chunk> FaultPlan::shape(std::vector<std::uint8_t> frame, FaultSet faults,
                                    const FaultParams &params)
{
    // An empty result means that nothing is written, while a burst discards the frame altogether.
    faults = faults.effective();
    if (faults.has(FaultKind::NoAnswer))
        return {};
    if (faults.has(FaultKind::Burst))
        return {Chunk{0, randomBytes(std::size_t(params.burstBytes))}};

    if (faults.has(FaultKind::OtherAddress) && !frame.empty()) {
        // A well-formed answer from another slave: only the address byte tells it apart.
        frame[0] = static_cast<std::uint8_t>(otherAddress(frame[0]));
        setCrc(frame);
    }
    // Comes after setCrc(), which would repair the damage, and before any byte is appended, while
    // the last byte still belongs to the CRC. Flipping it guarantees a mismatch.
    if (faults.has(FaultKind::BadCrc) && frame.size() >= 3)
        frame.back() ^= 0xFF;
    // The steps above need the address first and the CRC last, so the frame grows only from here
    // on.
    if (faults.has(FaultKind::Garbage)) {
        std::vector<std::uint8_t> noisy = randomBytes(std::size_t(params.garbageBytes));
        noisy.insert(noisy.end(), frame.begin(), frame.end());
        frame = std::move(noisy);
    }
    if (faults.has(FaultKind::Trailing))
        frame.push_back(static_cast<std::uint8_t>(params.trailingByte));

    std::vector<Chunk> chunks;
    // The cut counts garbage and trailing bytes too: 7 bytes go out as 3 and 4. A single byte
    // stays whole.
    if (faults.has(FaultKind::Split) && frame.size() >= 2) {
        const auto half = static_cast<std::ptrdiff_t>(frame.size() / 2);
        chunks.push_back(Chunk{0, {frame.begin(), frame.begin() + half}});
        chunks.push_back(Chunk{params.splitGapMs, {frame.begin() + half, frame.end()}});
    } else {
        chunks.push_back(Chunk{0, std::move(frame)});
    }
    // Only the first wait grows, so a split keeps its gap: delay 300 and gap 50 give waits of 300
    // and 50. Both branches above leave at least one chunk.
    if (faults.has(FaultKind::Delay))
        chunks.front().waitMs += params.delayMs;
    return chunks;
}

} // namespace zsim
