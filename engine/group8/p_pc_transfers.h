// P and PC transfers and LA: C=P n (80Cn), P=C n (80Dn), CPEX n (80Fn),
// PC=A, PC=C, A=PC, C=PC, APCEX, CPCEX (81B2-81B7), PC=(A), PC=(C) (808C,
// 808E) and LA (8082n). All of them are leaves of the group 8 stubs.
#pragma once

#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/core/processor/hooks.h"
#include "engine/decode/loads.h"
#include "engine/decode/leaves.h"

namespace korvane {

template <bool Decimal, unsigned N>
uint8_t NibbleOfC()
{
    if constexpr (Decimal)
        return Cpu.C.Nibbles[N];
    else if constexpr (N < 8)
        return (Cpu.C.PackedLow >> (4 * N)) & 15;
    else
        return (Cpu.C.PackedHigh >> (4 * (N - 8))) & 15;
}

template <bool Decimal, unsigned N>
void SetNibbleOfC(uint8_t value)
{
    if constexpr (Decimal)
        Cpu.C.Nibbles[N] = value;
    else if constexpr (N < 8)
        Cpu.C.PackedLow = (Cpu.C.PackedLow & ~NibbleMasks[N]) | uint32_t{value} << (4 * N);
    else
        Cpu.C.PackedHigh = (Cpu.C.PackedHigh & ~NibbleMasks[N - 8]) | uint32_t{value} << (4 * (N - 8));
}

inline constexpr Description PNibbleShape = Straight(4, 32);

template <bool Decimal, unsigned N>
void OpCFromP()
{
    SetNibbleOfC<Decimal, N>(Cpu.P);
    Finish(PNibbleShape);
}

template <bool Decimal, unsigned N>
void OpPFromC()
{
    SetP(NibbleOfC<Decimal, N>());
    Finish(PNibbleShape);
}

template <bool Decimal, unsigned N>
void OpCPExchange()
{
    const uint8_t nibble = NibbleOfC<Decimal, N>();
    SetNibbleOfC<Decimal, N>(Cpu.P);
    SetP(nibble);
    Finish(PNibbleShape);
}

// PC=A, PC=C, APCEX and CPCEX cost the same; A=PC and C=PC less.
inline constexpr Description PcExchangeShape = Called(Flow::Transfer, 4, 76);
inline constexpr Description RegisterFromPcShape = Called(Flow::Transfer, 4, 44);

template <bool Decimal, Reg R>
void OpPcFromRegister()
{
    Cpu.PC = ReadFieldA<Decimal>(Working<R>());
    Cpu.SliceCycles += PcExchangeShape.Cycles;
}

template <bool Decimal, Reg R>
inline constexpr Opcode PcFromRegister = {&OpPcFromRegister<Decimal, R>, PcExchangeShape};

// The register gets the next instruction's address cut to 20 bits; PC itself
// keeps the plain sum, like every sequential advance.
template <bool Decimal, Reg R>
void OpRegisterFromPc()
{
    Cpu.PC += RegisterFromPcShape.Length;
    WriteFieldA<Decimal>(Working<R>(), Cpu.PC & 0xFFFFF);
    Cpu.SliceCycles += RegisterFromPcShape.Cycles;
}

template <bool Decimal, Reg R>
inline constexpr Opcode RegisterFromPc = {&OpRegisterFromPc<Decimal, R>, RegisterFromPcShape};

template <bool Decimal, Reg R>
void OpPcExchange()
{
    NibbleRegister& r = Working<R>();
    const uint32_t target = ReadFieldA<Decimal>(r);
    WriteFieldA<Decimal>(r, (Cpu.PC + PcExchangeShape.Length) & 0xFFFFF);
    Cpu.PC = target;
    Cpu.SliceCycles += PcExchangeShape.Cycles;
}

template <bool Decimal, Reg R>
inline constexpr Opcode PcExchange = {&OpPcExchange<Decimal, R>, PcExchangeShape};

// The stored address is read the way code is fetched, not as data: no
// checksum update and no I/O register side effect. Five nibbles starting
// near a page's end continue in that page's host memory and may run up to
// four bytes past it; every page buffer is lent with slack bytes behind it
// (the blank page too), so the read stays inside readable memory.
inline uint32_t ReadStoredAddress(uint32_t address)
{
    // A fetch page has the buffer slack behind it: the word stays inside.
    uint64_t bytes;
    std::memcpy(&bytes, Memory.Pages.Fetch[PageOf(address)] + (address & (PageSize - 1)), sizeof bytes);
    return GatherNibbleWord(bytes, 5);
}

// Only PC=(A) tells the debugging hook, and before the read; PC=(C) is silent.
template <Reg R>
inline constexpr Description JumpThroughMemoryShape = {
    .Kind = Flow::Transfer, .Job = Work::JumpThroughMemory, .Cycles = 104, .Target = R};

template <bool Decimal, Reg R, bool NotifyHook>
void OpJumpThroughMemory()
{
    if constexpr (NotifyHook)
        NotifyDebuggingHack(HackJumpThroughMemory);
    Cpu.PC = ReadStoredAddress(ReadFieldA<Decimal>(Working<R>()));
    Cpu.SliceCycles += JumpThroughMemoryShape<R>.Cycles;
}

template <bool Decimal, Reg R, bool NotifyHook>
inline constexpr Opcode JumpThroughMemory = {&OpJumpThroughMemory<Decimal, R, NotifyHook>,
                                             JumpThroughMemoryShape<R>};

// LA with N + 1 nibbles from nibble P on, wrapping from 15 to 0; the
// constant follows the five opcode nibbles.
template <unsigned N>
inline constexpr Description LoadAddressShape = {
    .Kind = Flow::Operands, .Length = 6 + N, .Cycles = 24 + 4 * N, .Operand = {.At = 5, .Count = N + 1}};

template <bool Decimal, unsigned N>
void OpLoadAddress()
{
    constexpr unsigned at = LoadAddressShape<N>.Operand.At;
    if constexpr (Decimal) {
        unsigned k = Cpu.P;
        for (unsigned i = 0; i <= N; ++i) {
            Cpu.A.Nibbles[k] = static_cast<uint8_t>(OperandNibble(at + i));
            k = (k + 1) & 15;
        }
    } else {
        LoadNibblesTable[(Cpu.P << 4) | N](&Cpu.A, Cpu.FetchPointer + at);
    }
    Finish(LoadAddressShape<N>);
}

// 8082n: the count n is nibble 4.
template <bool Decimal>
inline constexpr OpcodeRow LoadAddressLeaves = LeafRowOf([](auto n) {
    constexpr unsigned count = decltype(n)::value;
    return Opcode{&OpLoadAddress<Decimal, count>, LoadAddressShape<count>};
});

// 80Cn, 80Dn, 80Fn by n.
template <bool Decimal>
consteval OpcodeRow CFromPRow()
{
    return LeafRowOf([](auto n) { return Opcode{&OpCFromP<Decimal, decltype(n)::value>, PNibbleShape}; });
}

template <bool Decimal>
consteval OpcodeRow PFromCRow()
{
    return LeafRowOf([](auto n) { return Opcode{&OpPFromC<Decimal, decltype(n)::value>, PNibbleShape}; });
}

template <bool Decimal>
consteval OpcodeRow CPExchangeRow()
{
    return LeafRowOf([](auto n) { return Opcode{&OpCPExchange<Decimal, decltype(n)::value>, PNibbleShape}; });
}

} // namespace korvane
