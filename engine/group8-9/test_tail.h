// The ending that every test instruction shares: the outcome goes to Carry,
// and a true outcome either jumps by the two-nibble offset that follows the
// opcode (GOYES) or, with offset 00, returns (RTNYES).
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/description.h"

namespace korvane {

// A test whose last two nibbles are the offset, which counts from the
// offset itself. Cycles are the base, which an untaken test costs.
constexpr Description TestShape(Work job, uint16_t cycles, uint8_t length)
{
    const uint8_t offset = static_cast<uint8_t>(length - 2);
    return {.Kind = Flow::Transfer,
            .Job = job,
            .Length = length,
            .Cycles = cycles,
            .Operand = {.At = offset, .Count = 2, .From = offset}};
}

// The register tests on a field: 34 cycles and 4 per nibble, so that WP
// follows the current P.
inline constexpr FieldTiming FieldTestTiming = {.Length = 5, .Base = 34, .PerNibble = 4};

template <Field F>
constexpr Description FieldTestShape(Work job, Reg r, Reg s)
{
    Description shape = TestShape(job, FieldShape<F>(Flow::Transfer, FieldTestTiming).Cycles, FieldTestTiming.Length);
    shape.Range = F;
    shape.Target = r;
    shape.Source = s;
    return shape;
}

// The steps keep their order because the debugging hook watches the RTNYES
// pop: it sees PC at the offset field and the taken cycles already counted,
// the base not yet.
inline void TestBranchTail(bool condition, const Description& shape, uint32_t baseCost)
{
    Cpu.Carry = condition ? 1 : 0;
    if (condition)
        Cpu.SliceCycles += BranchTakenCycles;
    Cpu.PC += shape.Operand.From;
    if (condition) {
        // Both offset nibbles are masked: a stray tag bit must not bend the
        // jump. They are read one by one, since they may be the last ones.
        const unsigned at = shape.Operand.At;
        const uint32_t byte = OperandNibble(at) | OperandNibble(at + 1) << 4;
        if (byte != 0)
            Cpu.PC = JumpTarget(Cpu.PC, static_cast<uint32_t>(SignedNibbles(byte, 2)));
        else
            Cpu.PC = PopReturnStack(); // unmasked: the routine sentinel must come back whole
    } else {
        Cpu.PC += shape.Length - shape.Operand.From;
    }
    Cpu.SliceCycles += baseCost;
}

inline void TestBranchTail(bool condition, const Description& shape)
{
    TestBranchTail(condition, shape, shape.Cycles);
}

} // namespace korvane
