// What is known of an instruction before it runs, recorded beside its
// handler where the opcode map is built: how the handler goes on, its length
// and cycles, and the work the threaded loop can do in its place, with that
// work's operands. The handler counts the same length and cycles from the
// same description, so that each is written once. The code cache reads the
// descriptions (core/cache/shapes.cpp) instead of decoding the opcode again.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// How a handler goes on after it is called.
enum class Flow : uint8_t {
    // Adds Length to PC, reads no nibble after the opcode, touches no memory.
    Straight,
    // As Straight, reading operand nibbles through FetchPointer.
    Operands,
    // As Straight, through the memory controller: a module's function may
    // post a request, change the memory map or call out of the engine.
    Memory,
    // Sets PC itself (jumps, calls, returns, tests), and may tell the
    // debugging hook; reads its operands through FetchPointer.
    Transfer,
    // Anything else, run as the reference dispatch runs it: the mode
    // switches, the memory configuration, keyboard scans, SHUTDN, RTI and
    // the selectors that name no instruction.
    Reference,
    // A decode stub, which only selects a leaf by later nibbles: the cache
    // looks through it to the leaf (Leaves, Selector, Selectors).
    Stub,
};

// The work of an instruction, where the threaded loop can do it without its
// handler; Call where it cannot. What each needs is named beside it.
enum class Work : uint8_t {
    Call,

    // Groups A to F (Range; Target and Source, the registers as the handler
    // names them: Target is the one written).
    AddField,          // Target = Target + Source
    SubtractField,     // Target = Target - Source
    SubtractFromField, // Target = Source - Target
    IncrementField,    // Target = Target + 1
    DecrementField,    // Target = Target - 1
    NegateField,       // Target = -Target
    ComplementField,   // Target = -Target - 1
    ClearField,        // Target = 0
    CopyField,         // Target = Source
    ExchangeField,     // Target and Source swap the field

    PointerAdd,      // Pointer = Pointer + Number
    PointerSubtract, // Pointer = Pointer - Number
    LoadPointer,     // Pointer's low Operand.Count nibbles from Operand
    SetP,            // P = Number
    SwitchToHex,
    SwitchToDecimal,
    SetStatus,   // ST bit Number = 1
    ClearStatus, // ST bit Number = 0
    LoadC,       // C from nibble P on, Operand.Count nibbles from Operand

    // Memory at Pointer to Target (A or C), or back: Number nibbles from
    // nibble 0, or where Number is 0 the field Range.
    ReadNibbles,
    WriteNibbles,

    // Jumps and calls to PC + Operand.From + the signed Operand, or to the
    // address Operand; a call's return address is PC + Length. Cycles are
    // those of an untaken GOC or GONC; a taken one costs BranchTakenCycles
    // more.
    BranchOnCarry,
    BranchOnNoCarry,
    Goto,
    GoVeryLong,
    Gosub,
    GosubVeryLong,
    Return,            // Number: the ReturnKind
    JumpThroughMemory, // to the address stored at Target's field A

    // The tests, whose true outcome goes to PC + Operand.From + the signed
    // GOYES offset Operand (00: RTNYES, which the loop leaves to the
    // handler) and costs BranchTakenCycles more than Cycles.
    TestFieldsEqual,   // Target and Source agree in Range
    TestFieldsDiffer,
    TestFieldZero,     // Target is 0 in Range
    TestFieldNonZero,
    TestStatusSet,     // ST bit Number
    TestStatusClear,
    TestPointerEqual,  // P = Number
    TestPointerDiffers,
    TestHstClear,      // the HST bits of mask Number are all 0
};

// The field arithmetic, AddField to ComplementField: the work whose decimal
// form computes otherwise than its hexadecimal one.
constexpr bool IsFieldArithmetic(Work job)
{
    return job >= Work::AddField && job <= Work::ComplementField;
}

// The cycles that a branch taken after a test or by GOC or GONC costs more
// than the same instruction untaken.
inline constexpr uint16_t BranchTakenCycles = 32;

enum class DataPointer : uint8_t { D0, D1 };

// Nibbles after the opcode that an operand takes: Count nibbles from nibble
// At of the instruction, the lowest first. A relative offset counts from
// nibble From of the instruction.
struct Immediate {
    uint8_t At = 0;
    uint8_t Count = 0;
    uint8_t From = 0;
};

// An operand's nibbles as the instruction at FetchPointer holds them, and as
// a signed offset.
inline uint32_t OperandOf(Immediate operand)
{
    return OperandNibbles(operand.At, operand.Count);
}

constexpr int32_t SignedNibbles(uint32_t value, unsigned count)
{
    const uint32_t sign = 1u << (4 * count - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

inline int32_t OffsetOf(Immediate operand)
{
    return SignedNibbles(OperandOf(operand), operand.Count);
}

// Where a relative jump lands, distance (two's complement) from an address:
// jumps wrap at 20 bits.
[[gnu::always_inline]] constexpr uint32_t JumpTarget(uint32_t from, uint32_t distance)
{
    return (from + distance) & 0xFFFFF;
}

// Where the relative jump at PC whose offset the operand holds lands.
inline uint32_t RelativeTarget(Immediate offset)
{
    return JumpTarget(Cpu.PC, offset.From + OffsetOf(offset));
}

struct Opcode;

struct Description {
    Flow Kind = Flow::Reference;
    Work Job = Work::Call;
    // The nibbles PC moves on by: for a call to its return address, for a
    // test or a conditional branch when it does not branch.
    uint8_t Length = 0;
    // The cycles the handler counts, where they are fixed; 0 where they
    // follow P (field WP), which only the handler knows.
    uint16_t Cycles = 0;
    Field Range = Field::A;
    Reg Target = Reg::A;
    Reg Source = Reg::A;
    DataPointer Pointer = DataPointer::D0;
    // A number that the opcode holds: a step, a bit, a count, a mask.
    uint8_t Number = 0;
    Immediate Operand{};
    // A stub: the leaf is Leaves[n], n the Selectors nibbles from nibble
    // Selector, the first the most significant.
    uint8_t Selector = 0;
    uint8_t Selectors = 0;
    const Opcode* Leaves = nullptr;
};

// A handler and its description: an entry of the opcode map or of a stub's
// table of leaves.
struct Opcode {
    InstructionHandler Handler;
    Description Shape;
};

// The leaves that one selector nibble picks, and those that two pick.
using OpcodeRow = std::array<Opcode, 16>;
using OpcodeSquare = std::array<Opcode, 256>;

constexpr Description Called(Flow kind, uint8_t length, uint16_t cycles)
{
    return {.Kind = kind, .Length = length, .Cycles = cycles};
}

constexpr Description Straight(uint8_t length, uint16_t cycles)
{
    return Called(Flow::Straight, length, cycles);
}

// A stub whose leaves, from first on, the nibble at selector picks, or the
// two from it, the first the more significant.
constexpr Description Stub(const Opcode* first, uint8_t selector, uint8_t selectors = 1)
{
    return {.Kind = Flow::Stub, .Selector = selector, .Selectors = selectors, .Leaves = first};
}

constexpr Description Stub(const OpcodeRow& leaves, uint8_t selector)
{
    return Stub(leaves.data(), selector);
}

constexpr Description Stub(const OpcodeSquare& leaves, uint8_t selector)
{
    return Stub(leaves.data(), selector, 2);
}

// The end of a handler that moves PC on by its length: PC and the cycles
// from its description.
[[gnu::always_inline]] inline void Finish(const Description& shape)
{
    Cpu.PC += shape.Length;
    Cpu.SliceCycles += shape.Cycles;
}

// An instruction on a field that costs Base cycles and PerNibble more for
// each nibble of the field.
struct FieldTiming {
    uint8_t Length;
    uint16_t Base;
    uint8_t PerNibble;
};

// Fixed for every field but WP, whose length follows P.
template <Field F>
constexpr uint32_t CyclesOn(FieldTiming timing)
{
    return timing.Base + timing.PerNibble * FieldLength<F>();
}

template <Field F>
constexpr Description FieldShape(Flow kind, FieldTiming timing)
{
    Description shape = Called(kind, timing.Length, F == Field::WP ? 0 : static_cast<uint16_t>(CyclesOn<F>(timing)));
    shape.Range = F;
    return shape;
}

[[gnu::always_inline]] inline void FinishOn(uint32_t length, uint32_t cycles)
{
    Cpu.PC += length;
    Cpu.SliceCycles += cycles;
}

template <Field F>
[[gnu::always_inline]] inline void FinishOn(FieldTiming timing)
{
    FinishOn(timing.Length, CyclesOn<F>(timing));
}

// The descriptions of the dispatch tables' entries, index by index.
using DescriptionTable = std::array<Description, 8192>;
extern const DescriptionTable HexDescriptions;
extern const DescriptionTable DecimalDescriptions;

} // namespace korvane
#pragma GCC visibility pop
