// Where two copies of a nibble buffer differ, as ranges a person can read:
// for a fuzz target to say what differed before it stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fuzz {

// Each run of differing nibble bytes among the first count, at most
// MaxRanges of them, as "  name 00120-00123: got 1234, want 1F34" on
// standard error, the bytes as hexadecimal digits (a breakpoint tag shows
// as a byte of two digits in brackets), and the number of ranges past
// those. Returns the number of ranges.
inline int PrintNibbleRanges(const char* name, const uint8_t* got, const uint8_t* want, size_t count)
{
    constexpr int MaxRanges = 8;
    constexpr size_t MaxShown = 24;
    const auto print = [](const uint8_t* bytes, size_t length) {
        for (size_t i = 0; i < length; ++i)
            std::fprintf(stderr, bytes[i] < 16 ? "%X" : "[%02X]", bytes[i]);
    };
    int ranges = 0;
    for (size_t at = 0; at < count;) {
        if (got[at] == want[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < count && got[end] != want[end])
            ++end;
        if (++ranges <= MaxRanges) {
            const size_t shown = end - at < MaxShown ? end - at : MaxShown;
            std::fprintf(stderr, "  %s %05zX-%05zX: got ", name, at, end - 1);
            print(got + at, shown);
            std::fprintf(stderr, ", want ");
            print(want + at, shown);
            std::fprintf(stderr, "%s\n", shown < end - at ? " ..." : "");
        }
        at = end;
    }
    if (ranges > MaxRanges)
        std::fprintf(stderr, "  %s: %d more ranges differ\n", name, ranges - MaxRanges);
    return ranges;
}

} // namespace fuzz
