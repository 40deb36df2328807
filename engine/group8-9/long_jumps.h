// Long jumps and calls: GOLONG (8C), GOVLNG (8D), GOSUBL (8E), GOSBVL (8F).
// None touches A to D, so one handler serves both tables, in all sixteen
// entries of its third nibble (the first operand nibble).
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/decode/jumps.h"
#include "engine/decode/description.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// 8Cdddd GOLONG: the offset counts from the offset field.
inline constexpr Description GoLongShape = {
    .Kind = Flow::Transfer, .Job = Work::Goto, .Cycles = 68, .Operand = {.At = 2, .Count = 4, .From = 2}};

inline void OpGoLong()
{
    Cpu.PC = RelativeTarget(GoLongShape.Operand);
    Cpu.SliceCycles += GoLongShape.Cycles;
}

// 8Daaaaa GOVLNG. Masked operand nibbles keep the target within 20 bits
// even when one carries a breakpoint tag.
inline constexpr Description GoVeryLongShape = {
    .Kind = Flow::Transfer, .Job = Work::GoVeryLong, .Cycles = 74, .Operand = {.At = 2, .Count = 5}};

inline void OpGoVeryLong()
{
    Cpu.PC = OperandOf(GoVeryLongShape.Operand);
    Cpu.SliceCycles += GoVeryLongShape.Cycles;
}

// 8Edddd GOSUBL, a RelativeCall as GOSUB is.
inline constexpr Description GosubLongShape = RelativeCallShape(6, 72, 2, 4);

inline void OpGosubLong()
{
    RelativeCall<GosubLongShape, true>();
}

// 8Faaaaa GOSBVL: here the hook still sees PC at the instruction itself.
inline constexpr Description GosubVeryLongShape = {
    .Kind = Flow::Transfer, .Job = Work::GosubVeryLong, .Length = 7, .Cycles = 78, .Operand = {.At = 2, .Count = 5}};

inline void OpGosubVeryLong()
{
    const uint32_t target = OperandOf(GosubVeryLongShape.Operand);
    PushReturnStack(Cpu.PC + GosubVeryLongShape.Length);
    Cpu.PC = target;
    Cpu.SliceCycles += GosubVeryLongShape.Cycles;
}

template <bool Decimal>
constexpr void FillLongJumps(OpcodeMap& map)
{
    FillOpcode(map, 0x8, 0xC, {&OpGoLong, GoLongShape});               // 8Cdddd   GOLONG
    FillOpcode(map, 0x8, 0xD, {&OpGoVeryLong, GoVeryLongShape});       // 8Daaaaa  GOVLNG
    FillOpcode(map, 0x8, 0xE, {&OpGosubLong, GosubLongShape});         // 8Edddd   GOSUBL
    FillOpcode(map, 0x8, 0xF, {&OpGosubVeryLong, GosubVeryLongShape}); // 8Faaaaa  GOSBVL
}

} // namespace korvane
