// Add, subtract, increment and decrement over a field: r=r+s, r=r+r,
// s=s+r, r=r-1 (Aab with a 0-7, and Cb) and r=r-s, r=r+1, s=s-r, r=s-r (Bab
// with a 0-7, and Eb). Carry is the carry or borrow out of the field.
#pragma once

#include "engine/groupA-F/decimal_digits.h"
#include "engine/groupA-F/field_instruction.h"

namespace korvane {

// The hexadecimal cores, which the threaded loop shares: r's field and s's
// added into r's, carry out of it in carry.
template <FieldEnd End>
[[gnu::always_inline]] inline uint64_t AddInField(uint64_t r, uint64_t s, uint64_t mask, uint8_t& carry)
{
    const uint64_t addend = r & mask;
    const uint64_t sum = addend + (s & mask);
    carry = CarryOut<End>(addend, sum, mask);
    return MergeField(r, sum, mask);
}

// into with the minuend's field less the subtrahend's; the borrow in carry.
[[gnu::always_inline]] inline uint64_t SubtractInField(uint64_t into, uint64_t minuend, uint64_t subtrahend,
                                                       uint64_t mask, uint8_t& carry)
{
    const uint64_t a = minuend & mask;
    const uint64_t b = subtrahend & mask;
    carry = a < b;
    return MergeField(into, a - b, mask);
}

// unit: the field's lowest nibble's 1 (FieldUnit).
template <FieldEnd End>
[[gnu::always_inline]] inline uint64_t IncrementInField(uint64_t r, uint64_t mask, uint64_t unit, uint8_t& carry)
{
    const uint64_t addend = r & mask;
    const uint64_t sum = addend + unit;
    carry = CarryOut<End>(addend, sum, mask);
    return MergeField(r, sum, mask);
}

[[gnu::always_inline]] inline uint64_t DecrementInField(uint64_t r, uint64_t mask, uint64_t unit, uint8_t& carry)
{
    const uint64_t value = r & mask;
    carry = value == 0;
    return MergeField(r, value - unit, mask);
}

// Dst = Dst + Src; with Dst and Src the same register this is r=r+r.
template <bool Decimal, Field F, Reg Dst, Reg Src>
void OpAdd()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& src = Working<Src>();
    if constexpr (Decimal) {
        // Every digit is rewritten as 0 to 9: a nibble above 9 in either
        // operand counts as its digit value and does not survive.
        using Word = DigitWord<F>;
        const unsigned lo = FieldLow<F>(), hi = FieldHigh<F>();
        const Word field = DigitFieldMask<Word>(lo, hi);
        unsigned carry;
        const Word sum = DecimalFieldSum(DigitValues(LoadDigits<Word>(dst)) & field,
                                         DigitValues(LoadDigits<Word>(src)) & field, 0, field, lo, hi, carry);
        StoreDigits(dst, field, sum);
        Cpu.Carry = static_cast<uint8_t>(carry);
    } else {
        SetPacked(dst, AddInField<EndOf<F>>(Packed(dst), Packed(src), FieldMask64<F>(), Cpu.Carry));
    }
    FinishInstruction<F>();
}

// Dst = Minuend - Subtrahend: r=r-s, s=s-r, and r=s-r (where the
// destination is the subtrahend).
template <bool Decimal, Field F, Reg Dst, Reg Minuend, Reg Subtrahend>
void OpSub()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& minuend = Working<Minuend>();
    const NibbleRegister& subtrahend = Working<Subtrahend>();
    if constexpr (Decimal) {
        // The minuend plus the nines' complement of the subtrahend plus one:
        // a digit that carries is one that did not borrow.
        using Word = DigitWord<F>;
        const unsigned lo = FieldLow<F>(), hi = FieldHigh<F>();
        const Word field = DigitFieldMask<Word>(lo, hi);
        unsigned carry;
        const Word difference =
            DecimalFieldSum(DigitValues(LoadDigits<Word>(minuend)) & field,
                            (field & RepeatByte<Word>(9)) - (DigitValues(LoadDigits<Word>(subtrahend)) & field), 1,
                            field, lo, hi, carry);
        StoreDigits(dst, field, difference);
        Cpu.Carry = static_cast<uint8_t>(carry ^ 1);
    } else {
        SetPacked(dst, SubtractInField(Packed(dst), Packed(minuend), Packed(subtrahend), FieldMask64<F>(), Cpu.Carry));
    }
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg R>
void OpInc()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        // The carry stops at the first digit below 9; the digits above it
        // keep their nibbles as they are, non-decimal ones included.
        uint8_t carry = 1;
        for (unsigned k = FieldLow<F>(), high = FieldHigh<F>(); k <= high; ++k) {
            const unsigned t = DecimalDigitValue[r.Nibbles[k]] + 1u;
            if (t < 10) {
                r.Nibbles[k] = static_cast<uint8_t>(t);
                carry = 0;
                break;
            }
            r.Nibbles[k] = 0;
        }
        Cpu.Carry = carry;
    } else {
        const uint64_t mask = FieldMask64<F>();
        SetPacked(r, IncrementInField<EndOf<F>>(Packed(r), mask, FieldUnit(mask), Cpu.Carry));
    }
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg R>
void OpDec()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        // The borrow stops at the first non-zero nibble (every non-zero
        // nibble counts as at least 1); the digits above it stay as they are.
        uint8_t borrow = 1;
        for (unsigned k = FieldLow<F>(), high = FieldHigh<F>(); k <= high; ++k) {
            if (r.Nibbles[k] != 0) {
                r.Nibbles[k] = static_cast<uint8_t>(DecimalDigitValue[r.Nibbles[k]] - 1);
                borrow = 0;
                break;
            }
            r.Nibbles[k] = 9;
        }
        Cpu.Carry = borrow;
    } else {
        const uint64_t mask = FieldMask64<F>();
        SetPacked(r, DecrementInField(Packed(r), mask, FieldUnit(mask), Cpu.Carry));
    }
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg Dst, Reg Src>
inline constexpr Opcode Add = {&OpAdd<Decimal, F, Dst, Src>, FieldOperation<F>(Work::AddField, Dst, Src)};

// Target Dst, and the other register: the subtrahend, or for r=s-r the minuend.
template <bool Decimal, Field F, Reg Dst, Reg Minuend, Reg Subtrahend>
inline constexpr Opcode Sub = {
    &OpSub<Decimal, F, Dst, Minuend, Subtrahend>,
    Dst == Minuend ? FieldOperation<F>(Work::SubtractField, Dst, Subtrahend)
                   : FieldOperation<F>(Work::SubtractFromField, Dst, Minuend)};

template <bool Decimal, Field F, Reg R>
inline constexpr Opcode Inc = {&OpInc<Decimal, F, R>, FieldOperation<F>(Work::IncrementField, R, R)};

template <bool Decimal, Field F, Reg R>
inline constexpr Opcode Dec = {&OpDec<Decimal, F, R>, FieldOperation<F>(Work::DecrementField, R, R)};

// The first sets of groups A and B (and C, E on field A) for the register
// pair p = b & 3; the mnemonics list the members for p = 0 to 3.
template <bool Decimal, Field F, unsigned Pair>
constexpr void FillAddSubtract(OpcodeMap& map)
{
    constexpr Reg r = RegisterPairs[Pair].R;
    constexpr Reg s = RegisterPairs[Pair].S;
    PlaceOperation<F>(map, 0xA, 0, 0x0 | Pair, Add<Decimal, F, r, s>);    // A=A+B B=B+C C=C+A D=D+C
    PlaceOperation<F>(map, 0xA, 0, 0x4 | Pair, Add<Decimal, F, r, r>);    // A=A+A B=B+B C=C+C D=D+D
    PlaceOperation<F>(map, 0xA, 0, 0x8 | Pair, Add<Decimal, F, s, r>);    // B=B+A C=C+B A=A+C C=C+D
    PlaceOperation<F>(map, 0xA, 0, 0xC | Pair, Dec<Decimal, F, r>);       // A=A-1 B=B-1 C=C-1 D=D-1
    PlaceOperation<F>(map, 0xB, 0, 0x0 | Pair, Sub<Decimal, F, r, r, s>); // A=A-B B=B-C C=C-A D=D-C
    PlaceOperation<F>(map, 0xB, 0, 0x4 | Pair, Inc<Decimal, F, r>);       // A=A+1 B=B+1 C=C+1 D=D+1
    PlaceOperation<F>(map, 0xB, 0, 0x8 | Pair, Sub<Decimal, F, s, s, r>); // B=B-A C=C-B A=A-C C=C-D
    PlaceOperation<F>(map, 0xB, 0, 0xC | Pair, Sub<Decimal, F, r, s, r>); // A=B-A B=C-B C=A-C D=C-D
}

} // namespace korvane
