// Data pointer instructions: D0/D1 from and with A/C (13x), add and subtract
// (16x, 17x, 18x, 1Cx), immediate loads (19, 1A, 1B, 1D, 1E, 1F). The pointer
// is a template argument naming its member of CpuState: &CpuState::D0 or
// &CpuState::D1.
#pragma once

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

using PointerMember = uint32_t CpuState::*;

constexpr DataPointer PointerOf(PointerMember pointer)
{
    return pointer == &CpuState::D1 ? DataPointer::D1 : DataPointer::D0;
}

template <PointerMember Ptr, uint32_t K, Work Job>
inline constexpr Description PointerStepShape = {
    .Kind = Flow::Straight, .Job = Job, .Length = 3, .Cycles = 34, .Pointer = PointerOf(Ptr), .Number = K};

// The cores, which the threaded loop shares. A step is a 32-bit two's
// complement; the carry reports the pass over 0xFFFFF either way, since a
// difference below zero wraps far above it in 32 bits.
[[gnu::always_inline]] inline void StepPointer(uint32_t& pointer, uint32_t step)
{
    const uint32_t v = pointer + step;
    Cpu.Carry = v > 0xFFFFF;
    pointer = v & 0xFFFFF;
}

// nibbles replace the pointer's low ones; kept masks the others.
[[gnu::always_inline]] inline void LoadPointerNibbles(uint32_t& pointer, uint32_t nibbles, uint32_t kept)
{
    pointer = (pointer & kept) | nibbles;
}

// The pointer's nibbles above the count loaded.
constexpr uint32_t KeptAbove(unsigned count)
{
    return 0xFFFFF & ~((1u << (4 * count)) - 1);
}

template <PointerMember Ptr, uint32_t K>
void OpPointerAdd()
{
    StepPointer(Cpu.*Ptr, K);
    Finish(PointerStepShape<Ptr, K, Work::PointerAdd>);
}

template <PointerMember Ptr, uint32_t K>
void OpPointerSubtract()
{
    StepPointer(Cpu.*Ptr, 0u - K);
    Finish(PointerStepShape<Ptr, K, Work::PointerSubtract>);
}

template <PointerMember Ptr, uint32_t K>
inline constexpr Opcode PointerAdd = {&OpPointerAdd<Ptr, K>, PointerStepShape<Ptr, K, Work::PointerAdd>};

template <PointerMember Ptr, uint32_t K>
inline constexpr Opcode PointerSubtract = {&OpPointerSubtract<Ptr, K>,
                                           PointerStepShape<Ptr, K, Work::PointerSubtract>};

// Nibbles 0 to 3 of a working register in its live form, for the four-nibble
// pointer transfers.
template <bool Decimal>
inline uint32_t ReadShortAddress(const NibbleRegister& r)
{
    if constexpr (Decimal)
        return r.Nibbles[0] | r.Nibbles[1] << 4 | r.Nibbles[2] << 8 | r.Nibbles[3] << 12;
    else
        return r.PackedLow & 0xFFFF;
}

template <bool Decimal>
inline void WriteShortAddress(NibbleRegister& r, uint32_t value)
{
    if constexpr (Decimal) {
        for (unsigned k = 0; k < 4; ++k)
            r.Nibbles[k] = (value >> (4 * k)) & 15;
    } else {
        r.PackedLow = (r.PackedLow & ~0xFFFFu) | (value & 0xFFFF);
    }
}

inline constexpr Description PointerFromRegisterShape = Straight(3, 38);
inline constexpr Description PointerFromRegisterShortShape = Straight(3, 34);

// 130 D0=A and its siblings: the whole 20-bit pointer from field A.
template <bool Decimal, PointerMember Ptr, Reg R>
void OpPointerFromRegister()
{
    Cpu.*Ptr = ReadFieldA<Decimal>(Working<R>());
    Finish(PointerFromRegisterShape);
}

// 132 AD0EX and its siblings.
template <bool Decimal, PointerMember Ptr, Reg R>
void OpPointerExchange()
{
    NibbleRegister& r = Working<R>();
    const uint32_t held = ReadFieldA<Decimal>(r);
    WriteFieldA<Decimal>(r, Cpu.*Ptr);
    Cpu.*Ptr = held;
    Finish(PointerFromRegisterShape);
}

// 138 D0=AS and its siblings: the pointer's nibble 4 stays.
template <bool Decimal, PointerMember Ptr, Reg R>
void OpPointerFromRegisterShort()
{
    Cpu.*Ptr = (Cpu.*Ptr & 0xF0000) | ReadShortAddress<Decimal>(Working<R>());
    Finish(PointerFromRegisterShortShape);
}

// 13A AD0XS and its siblings: nibble 4 of both sides stays where it is.
template <bool Decimal, PointerMember Ptr, Reg R>
void OpPointerExchangeShort()
{
    NibbleRegister& r = Working<R>();
    const uint32_t held = ReadShortAddress<Decimal>(r);
    WriteShortAddress<Decimal>(r, Cpu.*Ptr);
    Cpu.*Ptr = (Cpu.*Ptr & 0xF0000) | held;
    Finish(PointerFromRegisterShortShape);
}

// 19ab D0=(2), 1Aabcd D0=(4), 1Babcde D0=(5) and the D1 forms: the operand
// replaces the pointer's low N nibbles, nibble 0 first.
template <PointerMember Ptr, unsigned N>
inline constexpr Description PointerLoadShape = {.Kind = Flow::Operands,
                                                 .Job = Work::LoadPointer,
                                                 .Length = 2 + N,
                                                 .Cycles = N == 2 ? 24 : N == 4 ? 36 : 46,
                                                 .Pointer = PointerOf(Ptr),
                                                 .Operand = {.At = 2, .Count = N}};

template <PointerMember Ptr, unsigned N>
void OpPointerLoad()
{
    static_assert(N == 2 || N == 4 || N == 5);
    constexpr Immediate operand = PointerLoadShape<Ptr, N>.Operand;
    LoadPointerNibbles(Cpu.*Ptr, OperandOf(operand), KeptAbove(operand.Count));
    Finish(PointerLoadShape<Ptr, N>);
}

template <PointerMember Ptr, unsigned N>
inline constexpr Opcode PointerLoad = {&OpPointerLoad<Ptr, N>, PointerLoadShape<Ptr, N>};

// One handler per constant 1 to 16, at third nibble x = constant - 1.
template <PointerMember Ptr, bool Subtract, unsigned N1, unsigned X = 0>
constexpr void FillPointerSteps(OpcodeMap& map)
{
    if constexpr (X < 16) {
        if constexpr (Subtract)
            FillOpcode(map, 0x1, N1, X, PointerSubtract<Ptr, X + 1>);
        else
            FillOpcode(map, 0x1, N1, X, PointerAdd<Ptr, X + 1>);
        FillPointerSteps<Ptr, Subtract, N1, X + 1>(map);
    }
}

template <bool Decimal, PointerMember Ptr, Reg R>
inline constexpr Opcode PointerFromRegister = {&OpPointerFromRegister<Decimal, Ptr, R>, PointerFromRegisterShape};
template <bool Decimal, PointerMember Ptr, Reg R>
inline constexpr Opcode PointerExchange = {&OpPointerExchange<Decimal, Ptr, R>, PointerFromRegisterShape};
template <bool Decimal, PointerMember Ptr, Reg R>
inline constexpr Opcode PointerFromRegisterShort = {&OpPointerFromRegisterShort<Decimal, Ptr, R>,
                                                    PointerFromRegisterShortShape};
template <bool Decimal, PointerMember Ptr, Reg R>
inline constexpr Opcode PointerExchangeShort = {&OpPointerExchangeShort<Decimal, Ptr, R>,
                                                PointerFromRegisterShortShape};

template <bool Decimal>
constexpr void FillDataPointers(OpcodeMap& map)
{
    constexpr PointerMember d0 = &CpuState::D0;
    constexpr PointerMember d1 = &CpuState::D1;
    FillOpcode(map, 0x1, 0x3, 0x0, PointerFromRegister<Decimal, d0, Reg::A>);      // 130  D0=A
    FillOpcode(map, 0x1, 0x3, 0x1, PointerFromRegister<Decimal, d1, Reg::A>);      // 131  D1=A
    FillOpcode(map, 0x1, 0x3, 0x2, PointerExchange<Decimal, d0, Reg::A>);          // 132  AD0EX
    FillOpcode(map, 0x1, 0x3, 0x3, PointerExchange<Decimal, d1, Reg::A>);          // 133  AD1EX
    FillOpcode(map, 0x1, 0x3, 0x4, PointerFromRegister<Decimal, d0, Reg::C>);      // 134  D0=C
    FillOpcode(map, 0x1, 0x3, 0x5, PointerFromRegister<Decimal, d1, Reg::C>);      // 135  D1=C
    FillOpcode(map, 0x1, 0x3, 0x6, PointerExchange<Decimal, d0, Reg::C>);          // 136  CD0EX
    FillOpcode(map, 0x1, 0x3, 0x7, PointerExchange<Decimal, d1, Reg::C>);          // 137  CD1EX
    FillOpcode(map, 0x1, 0x3, 0x8, PointerFromRegisterShort<Decimal, d0, Reg::A>); // 138  D0=AS
    FillOpcode(map, 0x1, 0x3, 0x9, PointerFromRegisterShort<Decimal, d1, Reg::A>); // 139  D1=AS
    FillOpcode(map, 0x1, 0x3, 0xA, PointerExchangeShort<Decimal, d0, Reg::A>);     // 13A  AD0XS
    FillOpcode(map, 0x1, 0x3, 0xB, PointerExchangeShort<Decimal, d1, Reg::A>);     // 13B  AD1XS
    FillOpcode(map, 0x1, 0x3, 0xC, PointerFromRegisterShort<Decimal, d0, Reg::C>); // 13C  D0=CS
    FillOpcode(map, 0x1, 0x3, 0xD, PointerFromRegisterShort<Decimal, d1, Reg::C>); // 13D  D1=CS
    FillOpcode(map, 0x1, 0x3, 0xE, PointerExchangeShort<Decimal, d0, Reg::C>);     // 13E  CD0XS
    FillOpcode(map, 0x1, 0x3, 0xF, PointerExchangeShort<Decimal, d1, Reg::C>);     // 13F  CD1XS

    FillPointerSteps<d0, false, 0x6>(map); // 16x  D0=D0+ x+1
    FillPointerSteps<d1, false, 0x7>(map); // 17x  D1=D1+ x+1
    FillPointerSteps<d0, true, 0x8>(map);  // 18x  D0=D0- x+1
    FillPointerSteps<d1, true, 0xC>(map);  // 1Cx  D1=D1- x+1

    FillOpcode(map, 0x1, 0x9, PointerLoad<d0, 2>); // 19ab     D0=(2)
    FillOpcode(map, 0x1, 0xA, PointerLoad<d0, 4>); // 1Aabcd   D0=(4)
    FillOpcode(map, 0x1, 0xB, PointerLoad<d0, 5>); // 1Babcde  D0=(5)
    FillOpcode(map, 0x1, 0xD, PointerLoad<d1, 2>); // 1Dab     D1=(2)
    FillOpcode(map, 0x1, 0xE, PointerLoad<d1, 4>); // 1Eabcd   D1=(4)
    FillOpcode(map, 0x1, 0xF, PointerLoad<d1, 5>); // 1Fabcde  D1=(5)
}

} // namespace korvane
