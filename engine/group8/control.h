// Control and input/output: OUT=CS, OUT=C, A=IN, C=IN, UNCNFG, CONFIG, C=ID,
// SHUTDN, C+P+1, RESET, BUSCC, SREQ? (800-80E), HS=0 (82n), ST=0 (84n),
// ST=1 (85n). INTON, INTOFF, RSI and BUSCB/BUSCD sit behind the 808 stub
// (control.cpp).
#pragma once

#include "engine/core/devices/interrupts.h"
#include "engine/core/devices/keyboard.h"
#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// The leaves of the 808 stub, one handler in both tables: 8080 INTON, 808F
// INTOFF, 80810 RSI (through RsiLevel, which reads nibble 4), 8083 BUSCB and
// 808D BUSCD (control.cpp). RSI scans the keyboard, where the reference path
// runs it.
inline constexpr Description InterruptSwitchShape = Straight(4, 28);
inline constexpr Description RsiShape = Called(Flow::Reference, 5, 34);
inline constexpr Description BusCommandShape = Straight(4, 0);
void OpIntOn();
void OpIntOff();
void OpRsi();
void RsiLevel();
void OpBusCB();
// 8081n by n.
extern const OpcodeRow RsiLeaves;

// The instructions that scan the keyboard or change the memory map run
// where the reference path runs them.
inline constexpr Description OutCsShape = Straight(3, 22);
inline constexpr Description OutCShape = Straight(3, 30);
inline constexpr Description ReadInShape = Called(Flow::Reference, 3, 34);
inline constexpr Description UnconfigureShape = Called(Flow::Reference, 3, 58);
inline constexpr Description ConfigureShape = Called(Flow::Reference, 3, 54);
inline constexpr Description CIdShape = Called(Flow::Reference, 3, 54);
inline constexpr Description ShutdownShape = Called(Flow::Reference, 3, 0);
inline constexpr Description CPlusPPlus1Shape = Straight(3, 82);
inline constexpr Description ResetMemoryShape = Called(Flow::Reference, 3, 0);
inline constexpr Description BusCCShape = Straight(3, 0);
inline constexpr Description ServiceRequestShape = Straight(3, 29);
inline constexpr Description ClearHstShape = Straight(3, 18);

// Writing OUT starts no scan: IN follows at the next one.
template <bool Decimal>
void OpOutCs()
{
    const uint32_t nibble = ReadCLow12<Decimal>() & 0xF;
    SetOut(static_cast<uint16_t>((Cpu.OUT & 0xFFF0) | nibble));
    Finish(OutCsShape);
}

template <bool Decimal>
void OpOutC()
{
    SetOut(static_cast<uint16_t>((Cpu.OUT & 0xF000) | ReadCLow12<Decimal>()));
    Finish(OutCShape);
}

// A=IN, C=IN: the scan comes first, so a read sees the current OUT and
// matrix and counts as a scan for the wake and key-interrupt rules.
template <bool Decimal, Reg R>
void OpReadIn()
{
    ScanKeyboard();
    const uint32_t in = Cpu.IN;
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        for (unsigned k = 0; k < 4; ++k)
            r.Nibbles[k] = (in >> (4 * k)) & 15;
    } else {
        r.PackedLow = (r.PackedLow & 0xFFFF0000u) | in;
    }
    Finish(ReadInShape);
}

template <bool Decimal>
void OpUnconfigure()
{
    UnconfigureModule(ReadFieldA<Decimal>(Cpu.C));
    Finish(UnconfigureShape);
}

template <bool Decimal>
void OpConfigure()
{
    ConfigureModule(ReadFieldA<Decimal>(Cpu.C));
    Finish(ConfigureShape);
}

template <bool Decimal>
void OpCId()
{
    WriteFieldA<Decimal>(Cpu.C, GetModuleId());
    Finish(CIdShape);
}

// PC stays on SHUTDN while the CPU sleeps, so an interrupt requested during
// the sleep returns behind it. The sleep costs nothing.
inline void OpShutdown()
{
    CpuShutdown();
    Finish(ShutdownShape);
}

// C+P+1 is a binary add in both modes.
template <bool Decimal>
void OpCPlusPPlus1()
{
    const uint32_t sum = ReadFieldA<Decimal>(Cpu.C) + Cpu.P + 1;
    WriteFieldA<Decimal>(Cpu.C, sum & 0xFFFFF);
    Cpu.Carry = sum > 0xFFFFF ? 1 : 0;
    Finish(CPlusPPlus1Shape);
}

inline void OpResetMemory()
{
    ResetMemoryConfig();
    Finish(ResetMemoryShape);
}

inline void OpBusCC()
{
    Finish(BusCCShape);
}

// No service request is ever pending on this machine.
template <bool Decimal>
void OpServiceRequest()
{
    if constexpr (Decimal)
        Cpu.C.Nibbles[0] = 0;
    else
        Cpu.C.PackedLow &= ~0xFu;
    Finish(ServiceRequestShape);
}

// HS=0 takes its nibble as a mask of HST bits.
template <unsigned Mask>
void OpClearHst()
{
    Cpu.HST &= static_cast<uint8_t>(~Mask & 0xF);
    Finish(ClearHstShape);
}

// ST=0 and ST=1 take their nibble as a bit number.
template <bool Set, unsigned Bit>
inline constexpr Description AssignStatusShape = {.Kind = Flow::Straight,
                                                  .Job = Set ? Work::SetStatus : Work::ClearStatus,
                                                  .Length = 3,
                                                  .Cycles = 22,
                                                  .Number = Bit};

// The core, which the threaded loop shares.
template <bool Set>
[[gnu::always_inline]] inline void AssignStatusBits(uint32_t bits)
{
    if constexpr (Set)
        Cpu.ST |= static_cast<uint16_t>(bits);
    else
        Cpu.ST &= static_cast<uint16_t>(~bits);
}

template <bool Set, unsigned Bit>
void OpAssignStatus()
{
    AssignStatusBits<Set>(1u << Bit);
    Finish(AssignStatusShape<Set, Bit>);
}

template <bool Set, unsigned Bit>
inline constexpr Opcode AssignStatus = {&OpAssignStatus<Set, Bit>, AssignStatusShape<Set, Bit>};

template <unsigned N = 0>
constexpr void FillStatusNibbles(OpcodeMap& map)
{
    if constexpr (N < 16) {
        FillOpcode(map, 0x8, 0x2, N, {&OpClearHst<N>, ClearHstShape}); // 82n  HS=0 n
        FillOpcode(map, 0x8, 0x4, N, AssignStatus<false, N>);          // 84n  ST=0 n
        FillOpcode(map, 0x8, 0x5, N, AssignStatus<true, N>);           // 85n  ST=1 n
        FillStatusNibbles<N + 1>(map);
    }
}

template <bool Decimal>
constexpr void FillControl(OpcodeMap& map)
{
    FillOpcode(map, 0x8, 0x0, 0x0, {&OpOutCs<Decimal>, OutCsShape});                   // 800  OUT=CS
    FillOpcode(map, 0x8, 0x0, 0x1, {&OpOutC<Decimal>, OutCShape});                     // 801  OUT=C
    FillOpcode(map, 0x8, 0x0, 0x2, {&OpReadIn<Decimal, Reg::A>, ReadInShape});         // 802  A=IN
    FillOpcode(map, 0x8, 0x0, 0x3, {&OpReadIn<Decimal, Reg::C>, ReadInShape});         // 803  C=IN
    FillOpcode(map, 0x8, 0x0, 0x4, {&OpUnconfigure<Decimal>, UnconfigureShape});       // 804  UNCNFG
    FillOpcode(map, 0x8, 0x0, 0x5, {&OpConfigure<Decimal>, ConfigureShape});           // 805  CONFIG
    FillOpcode(map, 0x8, 0x0, 0x6, {&OpCId<Decimal>, CIdShape});                       // 806  C=ID
    FillOpcode(map, 0x8, 0x0, 0x7, {&OpShutdown, ShutdownShape});                      // 807  SHUTDN
    FillOpcode(map, 0x8, 0x0, 0x9, {&OpCPlusPPlus1<Decimal>, CPlusPPlus1Shape});       // 809  C+P+1
    FillOpcode(map, 0x8, 0x0, 0xA, {&OpResetMemory, ResetMemoryShape});                // 80A  RESET
    FillOpcode(map, 0x8, 0x0, 0xB, {&OpBusCC, BusCCShape});                            // 80B  BUSCC
    FillOpcode(map, 0x8, 0x0, 0xE, {&OpServiceRequest<Decimal>, ServiceRequestShape}); // 80E  SREQ?
    FillStatusNibbles(map);                                                            // 82n HS=0, 84n ST=0, 85n ST=1
}

} // namespace korvane
