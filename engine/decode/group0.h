// Group 0: returns, mode switches, return-stack and status transfers,
// P=P+1 and P=P-1 (00-0D, 0F; 0E is AND/OR in logic.h).
#pragma once

#include "engine/core/devices/interrupts.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// Returns: the flag step comes before the hook sees the pop.
enum class ReturnKind : uint8_t { SetXM, Plain, SetCarry, ClearCarry, Interrupt };

// RTI leaves the interrupt service as well, which the reference path does.
template <ReturnKind Kind>
inline constexpr Description ReturnShape = {.Kind = Kind == ReturnKind::Interrupt ? Flow::Reference : Flow::Transfer,
                                            .Job = Kind == ReturnKind::Interrupt ? Work::Call : Work::Return,
                                            .Cycles = 44,
                                            .Number = static_cast<uint8_t>(Kind)};

// The flag step, which the threaded loop shares.
template <ReturnKind Kind>
[[gnu::always_inline]] inline void ReturnFlags()
{
    if constexpr (Kind == ReturnKind::SetXM)
        Cpu.HST |= HstXM;
    if constexpr (Kind == ReturnKind::SetCarry)
        Cpu.Carry = 1;
    if constexpr (Kind == ReturnKind::ClearCarry)
        Cpu.Carry = 0;
}

template <ReturnKind Kind, bool Told>
inline void ReturnSteps()
{
    ReturnFlags<Kind>();
    Cpu.PC = PopReturnStack<Told>(); // unmasked: the routine sentinel must come back whole
    if constexpr (Kind == ReturnKind::Interrupt)
        ReturnFromInterrupt();
    Cpu.SliceCycles += ReturnShape<Kind>.Cycles;
}

template <ReturnKind Kind>
[[gnu::noinline]] void OpReturnTold()
{
    ReturnSteps<Kind, true>();
}

template <ReturnKind Kind>
void OpReturn()
{
    if (DebuggingHackSet()) [[unlikely]]
        return OpReturnTold<Kind>();
    ReturnSteps<Kind, false>();
}

template <ReturnKind Kind>
inline constexpr Opcode Return = {&OpReturn<Kind>, ReturnShape<Kind>};

// The mode switches run where the reference path runs them; the threaded
// loop switches its decoded pages with the mode.
inline constexpr Description SetHexShape = {
    .Kind = Flow::Reference, .Job = Work::SwitchToHex, .Length = 2, .Cycles = 16};
inline constexpr Description SetDecShape = {
    .Kind = Flow::Reference, .Job = Work::SwitchToDecimal, .Length = 2, .Cycles = 16};

inline void OpSetHex()
{
    SwitchToHex();
    Finish(SetHexShape);
}

inline void OpSetDec()
{
    SwitchToDecimal();
    Finish(SetDecShape);
}

// The debugging hook sees the push and the pop.
inline constexpr Description ReturnStackShape = Called(Flow::Transfer, 2, 32);

template <bool Decimal>
void OpRstkC()
{
    const uint32_t value = ReadFieldA<Decimal>(Cpu.C); // taken before the hook runs
    PushReturnStack(value);
    Finish(ReturnStackShape);
}

template <bool Decimal>
void OpCRstk()
{
    WriteFieldA<Decimal>(Cpu.C, PopReturnStack());
    Finish(ReturnStackShape);
}

inline constexpr Description StatusShape = Straight(2, 28);

inline void OpClrSt()
{
    Cpu.ST &= 0xF000;
    Finish(StatusShape);
}

template <bool Decimal>
void OpCSt()
{
    WriteCLow12<Decimal>(Cpu.ST & 0xFFF);
    Finish(StatusShape);
}

template <bool Decimal>
void OpStC()
{
    Cpu.ST = static_cast<uint16_t>((Cpu.ST & 0xF000) | ReadCLow12<Decimal>());
    Finish(StatusShape);
}

template <bool Decimal>
void OpCStEx()
{
    const uint32_t c = ReadCLow12<Decimal>();
    WriteCLow12<Decimal>(Cpu.ST & 0xFFF);
    Cpu.ST = static_cast<uint16_t>((Cpu.ST & 0xF000) | c);
    Finish(StatusShape);
}

inline constexpr Description PStepShape = Straight(2, 16);

inline void OpPInc()
{
    Cpu.Carry = Cpu.P == 15;
    SetP(static_cast<uint8_t>((Cpu.P + 1) & 15));
    Finish(PStepShape);
}

inline void OpPDec()
{
    Cpu.Carry = Cpu.P == 0;
    SetP(static_cast<uint8_t>((Cpu.P - 1) & 15));
    Finish(PStepShape);
}

template <bool Decimal>
constexpr void FillGroup0(OpcodeMap& map)
{
    FillOpcode(map, 0x0, 0x0, Return<ReturnKind::SetXM>);             // 00  RTNSXM
    FillOpcode(map, 0x0, 0x1, Return<ReturnKind::Plain>);             // 01  RTN
    FillOpcode(map, 0x0, 0x2, Return<ReturnKind::SetCarry>);          // 02  RTNSC
    FillOpcode(map, 0x0, 0x3, Return<ReturnKind::ClearCarry>);        // 03  RTNCC
    FillOpcode(map, 0x0, 0x4, {&OpSetHex, SetHexShape});              // 04  SETHEX
    FillOpcode(map, 0x0, 0x5, {&OpSetDec, SetDecShape});              // 05  SETDEC
    FillOpcode(map, 0x0, 0x6, {&OpRstkC<Decimal>, ReturnStackShape}); // 06  RSTK=C
    FillOpcode(map, 0x0, 0x7, {&OpCRstk<Decimal>, ReturnStackShape}); // 07  C=RSTK
    FillOpcode(map, 0x0, 0x8, {&OpClrSt, StatusShape});               // 08  CLRST
    FillOpcode(map, 0x0, 0x9, {&OpCSt<Decimal>, StatusShape});        // 09  C=ST
    FillOpcode(map, 0x0, 0xA, {&OpStC<Decimal>, StatusShape});        // 0A  ST=C
    FillOpcode(map, 0x0, 0xB, {&OpCStEx<Decimal>, StatusShape});      // 0B  CSTEX
    FillOpcode(map, 0x0, 0xC, {&OpPInc, PStepShape});                 // 0C  P=P+1
    FillOpcode(map, 0x0, 0xD, {&OpPDec, PStepShape});                 // 0D  P=P-1
    FillOpcode(map, 0x0, 0xF, Return<ReturnKind::Interrupt>);         // 0F  RTI
}

} // namespace korvane
