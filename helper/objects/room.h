// The room the two placings need and find, worked out through the
// library's exports alone (nibble reads, the port-1 image), so that the
// program can tell why a placing was refused by the very sums the library
// refuses it by.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "tessock.h"

namespace tessock {

// The calculator's RAM words that describe its object area and data stack.
inline constexpr uint32_t ObjectAreaEnd = 0x806EE; // where the next object goes
inline constexpr uint32_t FreeAreaStart = 0x806F3; // end of the block that moves up with each entry
inline constexpr uint32_t DataStackTop = 0x806F8;  // lowest cell of the data stack, which grows down
inline constexpr uint32_t FreeCells = 0x8082E;     // 5-nibble cells free between the two

inline constexpr uint32_t CellNibbles = 5;
// The entry around an object on the stack: a 0 before it and its length after it.
inline constexpr uint32_t EntryOverhead = 6;

// A 20-bit value in calculator memory, least significant nibble first.
inline uint32_t ReadAddress(uint32_t at)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < CellNibbles; ++i)
        value |= static_cast<uint32_t>(KHReadNibble(at + i)) << (4 * i);
    return value;
}

struct StackWords {
    uint64_t P = 0; // ObjectAreaEnd
    uint64_t Q = 0; // FreeAreaStart
    uint64_t R = 0; // DataStackTop

    static StackWords Read() { return {ReadAddress(ObjectAreaEnd), ReadAddress(FreeAreaStart), ReadAddress(DataStackTop)}; }
    // Words out of order would give the block to move a negative length, or
    // put it past the stack.
    bool InOrder() const { return P <= Q && Q <= R; }
    // The longest array the room check before the measurement lets through.
    int64_t RoomBeforeStack() const { return int64_t(R) - int64_t(P) - 16; }
    // The longest object that leaves the new level 1's cell free once the
    // block has moved up past the entry.
    int64_t RoomAfterBlock() const { return int64_t(R) - int64_t(Q) - EntryOverhead - CellNibbles; }
};

inline constexpr uint32_t LongestPortName = 255;
// The measurement maps port 1 at 0x80000 to 0xFFFFF, so that image offset
// x answers at 0x80000 + x. A larger port would be measured elsewhere.
inline constexpr uint32_t Port1Base = 0x80000;
inline constexpr uint32_t Port1Window = 0x100000 - Port1Base;

// The characters of the name a port-1 entry keeps.
inline uint32_t PortNameLength(const char* name)
{
    return static_cast<uint32_t>(strnlen(name, LongestPortName));
}

// The nibbles before the object in a port-1 entry: prolog, length, the
// name between its two lengths.
inline uint64_t PortEntryHead(uint32_t nameLength)
{
    return 2 * uint64_t{nameLength} + 14;
}

// An entry as long as the array: head, object, trailer and CRC. 64-bit,
// as it wraps in 32.
inline uint64_t PortEntryNibbles(uint32_t nameLength, uint32_t count)
{
    return count + PortEntryHead(nameLength) + 10;
}

inline uint64_t ReadPortField(const uint8_t* port, uint64_t at)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < 5; ++i)
        value |= uint64_t{port[at + i] & 0x0Fu} << (4 * i);
    return value;
}

// Where in port 1 an entry of `entry` nibbles (more than 10) goes: the
// place after the last entry, marked by a 5-nibble 0. nullopt when it
// would reach the port's last nibble, there or before the chain of entries
// ends.
inline std::optional<uint64_t> PortFreePlace(const uint8_t* port, uint64_t size, uint64_t entry)
{
    if (entry >= size)
        return std::nullopt;
    uint64_t at = 0;
    while (ReadPortField(port, at) != 0) {
        at += 5 + ReadPortField(port, at + 5);
        if (entry + at >= size)
            return std::nullopt;
    }
    return at;
}

} // namespace tessock
