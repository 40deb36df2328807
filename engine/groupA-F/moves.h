// Clear, copy and exchange over a field: r=0, r=s, s=r and rsEX (Aab with
// a 8-F, and Db). They move nibbles as they are, digits above 9 included,
// and leave Carry and HST alone.
#pragma once

#include "engine/groupA-F/decimal_digits.h"
#include "engine/groupA-F/field_instruction.h"

namespace korvane {

// The exchange's core, which the threaded loop shares: the field's nibbles
// of r and s swapped. The clears and copies merge (MergeField).
template <typename Word>
[[gnu::always_inline]] inline void ExchangeField(Word& r, Word& s, Word mask)
{
    const Word old = r;
    r = MergeField(r, s, mask);
    s = MergeField(s, old, mask);
}

// On the one-nibble fields S and XS this is also rSL: shifting one nibble
// left clears it, so this handler stands in both slots there.
// The nibble bytes are merged as words of bytes, the field a mask of bytes:
// the same merge as the packed words'.
template <bool Decimal, Field F, Reg R>
void OpEq0()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal)
        StoreDigits(r, DigitFieldOf<F>(), DigitWord<F>{0});
    else
        StoreField(r, FieldMask64<F>(), 0);
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg Dst, Reg Src>
void OpEq()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& src = Working<Src>();
    if constexpr (Decimal)
        StoreDigits(dst, DigitFieldOf<F>(), LoadDigits<DigitWord<F>>(src));
    else
        StoreField(dst, FieldMask64<F>(), Packed(src));
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg R, Reg S>
void OpEx()
{
    NibbleRegister& r = Working<R>();
    NibbleRegister& s = Working<S>();
    if constexpr (Decimal) {
        DigitWord<F> rDigits = LoadDigits<DigitWord<F>>(r);
        DigitWord<F> sDigits = LoadDigits<DigitWord<F>>(s);
        ExchangeField(rDigits, sDigits, DigitFieldOf<F>());
        SetDigits(r, rDigits);
        SetDigits(s, sDigits);
    } else {
        uint64_t rValue = Packed(r);
        uint64_t sValue = Packed(s);
        ExchangeField(rValue, sValue, FieldMask64<F>());
        SetPacked(r, rValue);
        SetPacked(s, sValue);
    }
    FinishInstruction<F>();
}

template <bool Decimal, Field F, Reg R>
inline constexpr Opcode Eq0 = {&OpEq0<Decimal, F, R>, FieldOperation<F>(Work::ClearField, R, R)};

template <bool Decimal, Field F, Reg Dst, Reg Src>
inline constexpr Opcode Eq = {&OpEq<Decimal, F, Dst, Src>, FieldOperation<F>(Work::CopyField, Dst, Src)};

template <bool Decimal, Field F, Reg R, Reg S>
inline constexpr Opcode Ex = {&OpEx<Decimal, F, R, S>, FieldOperation<F>(Work::ExchangeField, R, S)};

// The second set of group A (and D on field A) for the register pair
// p = b & 3; the mnemonics list the members for p = 0 to 3.
template <bool Decimal, Field F, unsigned Pair>
constexpr void FillMoves(OpcodeMap& map)
{
    constexpr Reg r = RegisterPairs[Pair].R;
    constexpr Reg s = RegisterPairs[Pair].S;
    PlaceOperation<F>(map, 0xA, 1, 0x0 | Pair, Eq0<Decimal, F, r>);   // A=0 B=0 C=0 D=0
    PlaceOperation<F>(map, 0xA, 1, 0x4 | Pair, Eq<Decimal, F, r, s>); // A=B B=C C=A D=C
    PlaceOperation<F>(map, 0xA, 1, 0x8 | Pair, Eq<Decimal, F, s, r>); // B=A C=B A=C C=D
    PlaceOperation<F>(map, 0xA, 1, 0xC | Pair, Ex<Decimal, F, r, s>); // ABEX BCEX CAEX DCEX
}

} // namespace korvane
