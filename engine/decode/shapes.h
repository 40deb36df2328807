// What the code cache needs to know of an instruction before it runs it:
// the work the threaded loop does itself, with its operands decoded, or
// else which handler to call and how PC moves on after it. Read from the
// instruction's first eight nibble bytes through the opcode map's
// descriptions (description.h), so that a called handler is the very one
// the reference path would run, and the loop's own work is the one its
// handler's description names.
#pragma once

#include <cstdint>

#include "engine/core/dispatch.h"
#include "engine/decode/description.h"

#pragma GCC visibility push(hidden)
namespace korvane {

struct InstructionShape {
    Flow Kind = Flow::Reference;
    Work Job = Work::Call;
    uint8_t Length = 0; // the nibbles PC advances by, where it does
    uint8_t Variant = 0;
    uint16_t Cost = 0;  // the cycles of the loop's own work
    int32_t Branch = 0;
    InstructionHandler Handler = nullptr; // the leaf, past any decode stub
    uint64_t Operand = 0;
    void* Target = nullptr;
    const void* Source = nullptr;
};

// bytes: the eight nibble bytes from the instruction's first one, the first
// in the low byte.
InstructionShape DescribeInstruction(uint64_t bytes, bool decimal);

} // namespace korvane
#pragma GCC visibility pop
