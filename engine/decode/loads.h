// P=n (2n) and LC (3n), with the nibble loaders shared with LA.
#pragma once

#include <array>
#include <bit>
#include <cstring>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/decode/description.h"
#include "engine/decode/opcode_fill.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// Writes N nibbles into a packed register from nibble P on, wrapping from
// nibble 15 to 0; the entry for (P, N) is at (P << 4) | (N - 1). The nibble
// bytes are read as their low four bits.
using LoadNibblesProc = void (*)(NibbleRegister* packed, const uint8_t* nibbles);
extern const std::array<LoadNibblesProc, 256> LoadNibblesTable;

// 2n  P=n
template <unsigned N>
inline constexpr Description PSetShape = {
    .Kind = Flow::Straight, .Job = Work::SetP, .Length = 2, .Cycles = 12, .Number = N};

template <unsigned N>
void OpPSet()
{
    SetP(PSetShape<N>.Number);
    Finish(PSetShape<N>);
}

template <unsigned N>
inline constexpr Opcode PSet = {&OpPSet<N>, PSetShape<N>};

// The core, which the threaded loop shares: a packed register with the
// nibbles taken from constant, both turned by turn bits (4 P).
[[gnu::always_inline]] inline uint64_t LoadAtP(uint64_t r, uint64_t constant, uint64_t taken, int turn)
{
    return (r & ~std::rotl(taken, turn)) | std::rotl(constant, turn);
}

// 3n  LC with N = n + 1 nibbles: the constant follows the opcode, and goes
// into C from nibble P on, wrapping from nibble 15 to 0.
template <unsigned N>
inline constexpr Description LcShape = {.Kind = Flow::Operands,
                                        .Job = Work::LoadC,
                                        .Length = 2 + N,
                                        .Cycles = 12 + 4 * N,
                                        .Operand = {.At = 2, .Count = N}};

template <bool Decimal, unsigned N>
void OpLc()
{
    if constexpr (Decimal) {
        // The N operand bytes, tags masked away, as a 16-byte word turned by
        // P bytes: byte i lands on nibble (P + i) & 15, wrapping at the top.
        // The operand ends within 18 nibbles of the opcode, inside the slack.
        using Word = unsigned __int128;
        constexpr Word taken = N == 16 ? ~Word{0} : (Word{1} << (8 * N)) - 1;
        Word operand;
        std::memcpy(&operand, Cpu.FetchPointer + LcShape<N>.Operand.At, sizeof operand);
        operand &= taken & (~Word{0} / 0xFF * 0x0F);
        const unsigned turn = 8 * Cpu.P;
        auto rotate = [turn](Word w) { return turn == 0 ? w : w << turn | w >> (128 - turn); };
        Word nibbles;
        std::memcpy(&nibbles, Cpu.C.Nibbles, sizeof nibbles);
        nibbles = (nibbles & ~rotate(taken)) | rotate(operand);
        std::memcpy(Cpu.C.Nibbles, &nibbles, sizeof nibbles);
    } else {
        // Likewise in the packed form: the operand turned by P nibbles.
        constexpr uint64_t taken = N == 16 ? ~uint64_t{0} : (uint64_t{1} << (4 * N)) - 1;
        constexpr unsigned at = LcShape<N>.Operand.At;
        uint64_t operand = OperandNibbles(at, N < 8 ? N : 8);
        if constexpr (N > 8)
            operand |= uint64_t{OperandNibbles(at + 8, N - 8)} << 32;
        WriteWord<false>(Cpu.C, LoadAtP(ReadWord<false>(Cpu.C), operand, taken, static_cast<int>(Cpu.PShift)));
    }
    Finish(LcShape<N>);
}

template <bool Decimal, unsigned N>
inline constexpr Opcode Lc = {&OpLc<Decimal, N>, LcShape<N>};

template <bool Decimal, unsigned N = 0>
constexpr void FillLoads(OpcodeMap& map)
{
    if constexpr (N < 16) {
        FillOpcode(map, 0x2, N, PSet<N>);            // 2n  P= n
        FillOpcode(map, 0x3, N, Lc<Decimal, N + 1>); // 3n  LC with n+1 nibbles
        FillLoads<Decimal, N + 1>(map);
    }
}

} // namespace korvane
#pragma GCC visibility pop
