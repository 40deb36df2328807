// Relative jumps and calls: GOC/RTNC (4ab), GONC/RTNNC (5ab), GOTO (6abc),
// GOSUB (7abc). One handler serves both tables.
#pragma once

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/decode/description.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// GOC (carry 1) and GONC (carry 0) with the offset built in; offset 0 is
// the conditional return, which the loop leaves to the handler. The offset
// counts from the offset field.
template <bool OnCarry, int Offset>
inline constexpr Description BranchOnCarryShape = {
    .Kind = Flow::Transfer,
    .Job = Offset == 0 ? Work::Call : OnCarry ? Work::BranchOnCarry : Work::BranchOnNoCarry,
    .Length = 3,
    .Cycles = 18,
    .Operand = {.At = 1, .Count = 2, .From = 1}};

template <bool OnCarry, int Offset>
void OpBranchOnCarry()
{
    constexpr Description shape = BranchOnCarryShape<OnCarry, Offset>;
    Cpu.PC += shape.Operand.From;
    if (Cpu.Carry == (OnCarry ? 1 : 0)) {
        Cpu.SliceCycles += shape.Cycles + BranchTakenCycles;
        if constexpr (Offset == 0)
            Cpu.PC = PopReturnStack(); // the hook sees PC at the offset field
        else
            Cpu.PC = JumpTarget(Cpu.PC, Offset);
    } else {
        Cpu.PC += shape.Length - shape.Operand.From;
        Cpu.SliceCycles += shape.Cycles;
    }
}

template <bool OnCarry, int Offset>
inline constexpr Opcode BranchOnCarry = {&OpBranchOnCarry<OnCarry, Offset>, BranchOnCarryShape<OnCarry, Offset>};

// 6abc GOTO: the offset counts from the offset field.
inline constexpr Description GotoShape = {
    .Kind = Flow::Transfer, .Job = Work::Goto, .Cycles = 56, .Operand = {.At = 1, .Count = 3, .From = 1}};

inline void OpGoto()
{
    Cpu.PC = RelativeTarget(GotoShape.Operand);
    Cpu.SliceCycles += GotoShape.Cycles;
}

// A relative call of the length, whose offset of count nibbles from nibble
// at counts from the return address.
constexpr Description RelativeCallShape(uint8_t length, uint16_t cycles, uint8_t at, uint8_t count)
{
    return {.Kind = Flow::Transfer,
            .Job = Work::Gosub,
            .Length = length,
            .Cycles = cycles,
            .Operand = {.At = at, .Count = count, .From = length}};
}

// 7abc GOSUB
inline constexpr Description GosubShape = RelativeCallShape(4, 60, 1, 3);

// GOSUB and GOSUBL: the hook already sees PC at the return address, and PC
// is read again after it. The return address is pushed as computed,
// unmasked.
template <const Description& Shape, bool Told>
inline void RelativeCall()
{
    const int32_t offset = OffsetOf(Shape.Operand);
    Cpu.PC += Shape.Length;
    PushReturnStack<Told>(Cpu.PC);
    Cpu.PC = JumpTarget(Cpu.PC, offset);
    Cpu.SliceCycles += Shape.Cycles;
}

[[gnu::noinline]] inline void OpGosubTold()
{
    RelativeCall<GosubShape, true>();
}

inline void OpGosub()
{
    if (DebuggingHackSet()) [[unlikely]]
        return OpGosubTold();
    RelativeCall<GosubShape, false>();
}

template <bool OnCarry, unsigned Byte = 0>
constexpr void FillBranchOnCarry(OpcodeMap& map)
{
    if constexpr (Byte < 256) {
        constexpr int offset = Byte < 128 ? static_cast<int>(Byte) : static_cast<int>(Byte) - 256;
        // The offset's low nibble is the second opcode nibble.
        FillOpcode(map, OnCarry ? 0x4 : 0x5, Byte & 15, Byte >> 4, BranchOnCarry<OnCarry, offset>);
        FillBranchOnCarry<OnCarry, Byte + 1>(map);
    }
}

template <bool Decimal>
constexpr void FillJumps(OpcodeMap& map)
{
    FillBranchOnCarry<true>(map);                 // 4ab  GOC, 400 RTNC
    FillBranchOnCarry<false>(map);                // 5ab  GONC, 500 RTNNC
    FillOpcode(map, 0x6, {&OpGoto, GotoShape});   // 6abc  GOTO
    FillOpcode(map, 0x7, {&OpGosub, GosubShape}); // 7abc  GOSUB
}

} // namespace korvane
