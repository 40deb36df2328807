// Add, subtract, increment and decrement over a field: r=r+s, r=r+r,
// s=s+r, r=r-1 (Aab with a 0-7, and Cb) and r=r-s, r=r+1, s=s-r, r=s-r (Bab
// with a 0-7, and Eb). Carry is the carry or borrow out of the field.
#pragma once

#include "engine/groupA-F/decimal_digits.h"
#include "engine/groupA-F/field_instruction.h"

namespace korvane {

// The two cores of the field arithmetic, which the threaded loop shares, in
// either mode (in decimal mode on fields of digits 0 to 9 only:
// decimal_digits.h): into with the field of r plus an addend, or of a
// minuend less a subtrahend, and the carry or borrow out of the field. The
// addend and the subtrahend hold nothing outside the field; in decimal mode
// nothing below it, and neither r nor the minuend need a mask.
template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word SumInField(Word r, Word addend, Word mask, uint8_t& carry)
{
    bool wrapped;
    if constexpr (Decimal) {
        const Word sum = SumOf(AddDigitBias(r, mask), addend, wrapped);
        carry = DigitCarry<End>(wrapped, TopDigitClear(sum, mask));
        return MergeField(r, SettleDigits(sum), mask);
    } else {
        const Word sum = SumOf(r & mask, addend, wrapped);
        carry = CarryOut<End>(wrapped, sum, mask);
        return MergeField(r, sum, mask);
    }
}

template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word DifferenceInField(Word into, Word minuend, Word subtrahend, Word mask,
                                                     uint8_t& carry)
{
    bool borrowed;
    if constexpr (Decimal) {
        const Word difference = DifferenceOf(minuend, subtrahend, borrowed);
        carry = DigitCarry<End>(borrowed, !TopDigitClear(difference, mask));
        return MergeField(into, SettleDigits(difference), mask);
    } else {
        const Word difference = DifferenceOf(minuend & mask, subtrahend, borrowed);
        carry = borrowed;
        return MergeField(into, difference, mask);
    }
}

// r's field and s's added into r's. In decimal mode s's nibbles below the
// field add up with r's to no carry, and need no mask either.
template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word AddInField(Word r, Word s, Word mask, uint8_t& carry)
{
    return SumInField<Decimal, End>(r, Decimal ? s : s & mask, mask, carry);
}

// into with the minuend's field less the subtrahend's.
template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word SubtractInField(Word into, Word minuend, Word subtrahend, Word mask,
                                                   uint8_t& carry)
{
    return DifferenceInField<Decimal, End>(into, minuend, subtrahend & (Decimal ? FieldAndAbove(mask) : mask), mask,
                                           carry);
}

// unit: the field's lowest nibble's 1 (FieldUnit). Only a field of 0 is
// below it: the borrow.
template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word IncrementInField(Word r, Word mask, Word unit, uint8_t& carry)
{
    return SumInField<Decimal, End>(r, unit, mask, carry);
}

template <bool Decimal, FieldEnd End, typename Word>
[[gnu::always_inline]] inline Word DecrementInField(Word r, Word mask, Word unit, uint8_t& carry)
{
    return DifferenceInField<Decimal, End>(r, r, unit, mask, carry);
}

// The decimal form of an operation: on a field whose nibbles are all
// digits in both operands x and y, the whole-field core's word, given the
// field, goes to into; else the digit by digit work.
template <Field F, typename Core, typename ByDigit>
[[gnu::always_inline]] inline void OnDigits(NibbleRegister& into, const NibbleRegister& x, const NibbleRegister& y,
                                            Core core, ByDigit byDigit)
{
    const DigitSumWord<F> field = DigitSumFieldOf<F>();
    if (AllDigits(field, x.Nibbles, y.Nibbles)) [[likely]]
        SetDigits(into, core(field));
    else
        byDigit();
}

// The same for a one-register operation, whose core is given the
// register's word and the field.
template <Field F, typename Core, typename ByDigit>
[[gnu::always_inline]] inline void OnDigits(NibbleRegister& r, Core core, ByDigit byDigit)
{
    OnDigits<F>(r, r, r, [&](auto field) { return core(LoadDigits<decltype(field)>(r), field); }, byDigit);
}

// Dst = Dst + Src; with Dst and Src the same register this is r=r+r.
template <bool Decimal, Field F, Reg Dst, Reg Src>
void OpAdd()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& src = Working<Src>();
    if constexpr (Decimal) {
        OnDigits<F>(
            dst, dst, src,
            [&](auto field) {
                using Word = decltype(field);
                return AddInField<true, EndOf<F>>(LoadDigits<Word>(dst), LoadDigits<Word>(src), field, Cpu.Carry);
            },
            [&] {
                // Every digit is rewritten as 0 to 9: a nibble above 9 in
                // either operand counts as its digit value and does not
                // survive.
                using Wide = DigitWord<F>;
                const Wide field = DigitFieldOf<F>();
                unsigned carry;
                const Wide sum = DecimalFieldSum(DigitValues(LoadDigits<Wide>(dst)) & field,
                                                 DigitValues(LoadDigits<Wide>(src)) & field, 0, field, FieldLow<F>(),
                                                 FieldHigh<F>(), carry);
                StoreDigits(dst, field, sum);
                Cpu.Carry = static_cast<uint8_t>(carry);
            });
    } else {
        SetPacked(dst, AddInField<false, EndOf<F>>(Packed(dst), Packed(src), FieldMask64<F>(), Cpu.Carry));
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
        OnDigits<F>(
            dst, minuend, subtrahend,
            [&](auto field) {
                using Word = decltype(field);
                return SubtractInField<true, EndOf<F>>(LoadDigits<Word>(dst), LoadDigits<Word>(minuend),
                                                       LoadDigits<Word>(subtrahend), field, Cpu.Carry);
            },
            [&] {
                // The minuend's digit values plus the nines' complement of
                // the subtrahend's plus one: a digit that carries is one that
                // did not borrow.
                using Wide = DigitWord<F>;
                const Wide field = DigitFieldOf<F>();
                unsigned carry;
                const Wide difference = DecimalFieldSum(
                    DigitValues(LoadDigits<Wide>(minuend)) & field,
                    FieldFull<true>(field) - (DigitValues(LoadDigits<Wide>(subtrahend)) & field), 1, field,
                    FieldLow<F>(), FieldHigh<F>(), carry);
                StoreDigits(dst, field, difference);
                Cpu.Carry = static_cast<uint8_t>(carry ^ 1);
            });
    } else {
        SetPacked(dst, SubtractInField<false, EndOf<F>>(Packed(dst), Packed(minuend), Packed(subtrahend),
                                                        FieldMask64<F>(), Cpu.Carry));
    }
    FinishInstruction<F>();
}

// r=r+1 and r=r-1 on a field with a nibble above 9, digit by digit: a
// digit that passes the step on (9 going up, 0 going down) becomes passed;
// the first that does not takes the step, and the digits above it keep their
// nibbles as they are, non-decimal ones included. Carry tells whether every
// digit passed it on.
template <Field F>
void StepByDigit(NibbleRegister& r, uint8_t passing, uint8_t passed, int step)
{
    uint8_t carry = 1;
    for (unsigned k = FieldLow<F>(), high = FieldHigh<F>(); k <= high; ++k) {
        const uint8_t digit = DecimalDigitValue[r.Nibbles[k]];
        if (digit != passing) {
            r.Nibbles[k] = static_cast<uint8_t>(digit + step);
            carry = 0;
            break;
        }
        r.Nibbles[k] = passed;
    }
    Cpu.Carry = carry;
}

template <bool Decimal, Field F, Reg R>
void OpInc()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        OnDigits<F>(
            r,
            [](auto digits, auto field) {
                return IncrementInField<true, EndOf<F>>(digits, field, FieldUnit(field), Cpu.Carry);
            },
            [&r] { StepByDigit<F>(r, 9, 0, +1); });
    } else {
        const uint64_t mask = FieldMask64<F>();
        SetPacked(r, IncrementInField<false, EndOf<F>>(Packed(r), mask, FieldUnit(mask), Cpu.Carry));
    }
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg R>
void OpDec()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        OnDigits<F>(
            r,
            [](auto digits, auto field) {
                return DecrementInField<true, EndOf<F>>(digits, field, FieldUnit(field), Cpu.Carry);
            },
            [&r] { StepByDigit<F>(r, 0, 9, -1); });
    } else {
        const uint64_t mask = FieldMask64<F>();
        SetPacked(r, DecrementInField<false, EndOf<F>>(Packed(r), mask, FieldUnit(mask), Cpu.Carry));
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
