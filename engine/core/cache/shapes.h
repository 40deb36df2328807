// What the code cache needs to know of an instruction before it runs it:
// the work the threaded loop does itself, with its operands decoded, or
// else which handler to call and how PC moves on after it. Read from the
// instruction's first eight nibble bytes through the opcode map's
// descriptions (decode/description.h), so that a called handler is
// the very one the reference path would run, and the loop's own work is the
// one its handler's description names.
#pragma once

#include <cstdint>

#include "engine/core/processor/dispatch.h"
#include "engine/decode/description.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// The fields of a decoded entry that its label reads besides its cycles.
// Each label reads the members that its own work names, and only those.

// The work's operand.
union EntryOperand {
    // Field work and field tests: the field's mask over the register's live
    // form as one 64-bit value.
    uint64_t FieldMask;
    // The labels that call a handler, and the transfers, which call it where
    // the nibbles are not in one plain page.
    InstructionHandler Handler;
    // LC: the constant's nibbles, low first, and the mask of those it takes.
    struct {
        uint32_t Nibbles;
        uint32_t Taken;
    } Constant;
    // D0=(n), D1=(n): the nibbles, and the mask of the pointer's nibbles kept.
    struct {
        uint32_t Nibbles;
        uint32_t Kept;
    } PointerLoad;
    // D0=D0+n to D1=D1-n: the step, as a 32-bit two's complement.
    uint32_t Step;
    // ST=0, ST=1 and the tests of ST and HST: the mask of the bits.
    uint32_t Bits;
    // P=n and the tests of P: n.
    uint32_t Number;
    // The calls: the return address less the instruction's.
    uint32_t ReturnOffset;
};

// The work's second operand.
union EntrySource {
    // Field work and tests on two registers: the other register's live form.
    const void* Register;
    // Increment and decrement: the field's lowest nibble's 1.
    uint64_t Unit;
};

// Where PC goes.
union EntryBranch {
    // Relative jumps, calls, GOC, GONC and GOYES: the target less the
    // instruction's address.
    int64_t Offset;
    // GOVLNG and GOSBVL: the target.
    uint64_t Address;
    // The handlers called with operands or memory, and the transfers: the
    // nibbles PC moves on by.
    uint64_t Length;
};

struct InstructionShape {
    // The instruction, past any stub; a tagged one is the trap's, which the
    // reference path runs.
    Description What;
    InstructionHandler Handler = nullptr;
    bool Decimal = false;
    // Whether the loop does What.Job itself; else it calls Handler as
    // What.Kind says.
    bool LoopWork = false;
    // The entry's fields, for the loop's own work or the call.
    uint16_t Cost = 0;
    // Field work and field tests: the register's live form, the one written
    // or the first tested.
    void* Target = nullptr;
    EntryOperand Operand{};
    EntrySource Source{};
    EntryBranch Branch{};
};

// bytes: the eight nibble bytes from the instruction's first one, the first
// in the low byte.
InstructionShape DescribeInstruction(uint64_t bytes, bool decimal);

// The nibbles a transfer moves from nibble 0: its count, or its field's
// length where the field starts at nibble 0; else 0.
unsigned TransferNibbles(const Description& transfer);

} // namespace korvane
#pragma GCC visibility pop
