// What every handler of groups A to F shares: the register pairs, the
// instruction's length and cost, where an operation lands in the dispatch
// table, and the 64-bit view of a register through which the hexadecimal
// members compute.
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/description.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// The two registers an operation names, by the low two bits of its
// operation nibble. One-register operations use R.
struct RegisterPair {
    Reg R;
    Reg S;
};

inline constexpr RegisterPair RegisterPairs[4] = {
    {Reg::A, Reg::B}, // 0
    {Reg::B, Reg::C}, // 1
    {Reg::C, Reg::A}, // 2
    {Reg::D, Reg::C}, // 3
};

// Groups A and B name a field in their second nibble and are three nibbles
// long; C to F always work on field A and are two.
template <Field F>
constexpr uint8_t InstructionLength()
{
    return F == Field::A ? 2 : 3;
}

// 18 cycles and 4 per nibble of the field, whatever the data; field A
// (groups C to F) costs 32, not the 38 that rule would give.
template <Field F>
constexpr uint32_t InstructionCost()
{
    if constexpr (F == Field::A)
        return 32;
    else if constexpr (F == Field::WP)
        return 22 + Cpu.PShift; // 18 + 4 * (P + 1)
    else
        return 18 + 4 * FieldLength<F>();
}

template <Field F>
inline void FinishInstruction()
{
    FinishOn(InstructionLength<F>(), InstructionCost<F>());
}

// An operation on field F: the loop's work on it with the registers it
// names, and the length and cycles that FinishInstruction counts (none for
// WP, whose cycles follow P).
template <Field F>
constexpr Description FieldOperation(Work job = Work::Call, Reg target = Reg::A, Reg source = Reg::A)
{
    return {.Kind = Flow::Straight,
            .Job = job,
            .Length = InstructionLength<F>(),
            .Cycles = F == Field::WP ? uint16_t{0} : static_cast<uint16_t>(InstructionCost<F>()),
            .Range = F,
            .Target = target,
            .Source = source};
}

// Operation nibble b of a set (0 for a = 0-7, 1 for a = 8-F) of group A or
// B lands at G a b for the eight fields; on field A at Cb and Db (group A,
// sets 0 and 1) or Eb and Fb (group B), in all 16 entries of the third nibble.
template <Field F>
constexpr void PlaceOperation(OpcodeMap& map, unsigned group, unsigned set, unsigned b, const Opcode& opcode)
{
    if constexpr (F == Field::A)
        FillOpcode(map, 0xC + 2 * (group - 0xA) + set, b, opcode);
    else
        FillOpcode(map, group, FieldIndex(F) + 8 * set, b, opcode);
}

// The hexadecimal members see a register as one 64-bit number made of its
// packed words and a field as a mask over it. Arithmetic on masked values
// then carries or borrows across the seam between nibbles 7 and 8 by itself,
// and the carry out of a field at bits 28 to 31 is just the next bit.
inline uint64_t Packed(const NibbleRegister& r)
{
    return uint64_t{r.PackedHigh} << 32 | r.PackedLow;
}

inline void SetPacked(NibbleRegister& r, uint64_t value)
{
    r.PackedLow = static_cast<uint32_t>(value);
    r.PackedHigh = static_cast<uint32_t>(value >> 32);
}

// The value 1 in the field's lowest nibble (or nibble byte).
template <typename Word>
constexpr Word FieldUnit(Word mask)
{
    return mask & (~mask + Word{1});
}

// a + b or a - b, and whether it wrapped past the word's top: the carry or
// borrow out of the word that the host's add and subtract leave.
template <typename Word>
[[gnu::always_inline]] inline Word SumOf(Word a, Word b, bool& wrapped)
{
    Word sum;
    wrapped = __builtin_add_overflow(a, b, &sum);
    return sum;
}

template <typename Word>
[[gnu::always_inline]] inline Word DifferenceOf(Word a, Word b, bool& wrapped)
{
    Word difference;
    wrapped = __builtin_sub_overflow(a, b, &difference);
    return difference;
}

// The cores below are what the handlers of groups A to F and the threaded
// loop's labels compute: a register's value (its packed words, or a word of
// its nibble bytes, a byte a nibble) in, the new value out, the field a mask
// over it. They differ only in how they reach the registers.

inline void StoreField(NibbleRegister& r, uint64_t mask, uint64_t value)
{
    SetPacked(r, MergeField(Packed(r), value, mask));
}


// Where the carry out of a sum of two masked values shows: above the mask
// (Below: the field ends below nibble 15), or as the word's wrap (Top: it
// ends at nibble 15), or either (fields P and WP, which follow P).
enum class FieldEnd : uint8_t { Below, Top, EitherWay };

template <Field F>
inline constexpr FieldEnd EndOf = !IsFixed(F) ? FieldEnd::EitherWay
                                  : FixedHigh(F) == 15 ? FieldEnd::Top
                                                       : FieldEnd::Below;

// In decimal mode: the word's own carry or borrow where the field ends with
// the word, else what the field's top digit shows (decimal_digits.h).
template <FieldEnd End>
[[gnu::always_inline]] constexpr uint8_t DigitCarry(bool wrapped, bool topDigit)
{
    return End == FieldEnd::Top ? wrapped : topDigit;
}

template <FieldEnd End, typename Word>
[[gnu::always_inline]] constexpr uint8_t CarryOut(bool wrapped, Word sum, Word mask)
{
    if constexpr (End == FieldEnd::Below)
        return sum > mask;
    else if constexpr (End == FieldEnd::Top)
        return wrapped;
    else
        return wrapped | (sum > mask);
}

} // namespace korvane
