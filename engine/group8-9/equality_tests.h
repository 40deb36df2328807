// Register equality and zero tests: 8Ab on field A, 9ab with a 0-7 on the
// fields P to W, each ending in the GOYES/RTNYES tail. Nibbles are compared
// as values, so decimal mode changes nothing of the outcome.
#pragma once

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/group8-9/test_tail.h"
#include "engine/groupA-F/decimal_digits.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// The cores, which the threaded loop shares: whether two registers' values
// agree in the field's bits, and whether one's are all 0. The hexadecimal
// members compare the packed words, the decimal members the nibble bytes as
// words of bytes: nibbles compare as values either way.
template <typename Word>
[[gnu::always_inline]] constexpr bool AgreeIn(Word r, Word s, Word mask)
{
    return ((r ^ s) & mask) == 0;
}

template <typename Word>
[[gnu::always_inline]] constexpr bool ZeroIn(Word r, Word mask)
{
    return (r & mask) == 0;
}

template <bool Decimal, Field F, Reg R, Reg S>
inline bool FieldsAgree()
{
    if constexpr (Decimal) {
        using Word = DigitWord<F>;
        return AgreeIn(LoadDigits<Word>(Working<R>()), LoadDigits<Word>(Working<S>()), DigitFieldOf<F>());
    } else {
        return AgreeIn(ReadWord<false>(Working<R>()), ReadWord<false>(Working<S>()), FieldMask64<F>());
    }
}

template <bool Decimal, Field F, Reg R>
inline bool FieldIsZero()
{
    if constexpr (Decimal)
        return ZeroIn(LoadDigits<DigitWord<F>>(Working<R>()), DigitFieldOf<F>());
    else
        return ZeroIn(ReadWord<false>(Working<R>()), FieldMask64<F>());
}

template <Field F, Reg R, Reg S, bool Equal>
inline constexpr Description TestPairShape =
    FieldTestShape<F>(Equal ? Work::TestFieldsEqual : Work::TestFieldsDiffer, R, S);

template <Field F, Reg R, bool Zero>
inline constexpr Description TestZeroShape =
    FieldTestShape<F>(Zero ? Work::TestFieldZero : Work::TestFieldNonZero, R, R);

template <bool Decimal, Field F, Reg R, Reg S, bool Equal>
void OpTestPair()
{
    TestBranchTail(FieldsAgree<Decimal, F, R, S>() == Equal, TestPairShape<F, R, S, Equal>,
                   CyclesOn<F>(FieldTestTiming));
}

template <bool Decimal, Field F, Reg R, bool Zero>
void OpTestZero()
{
    TestBranchTail(FieldIsZero<Decimal, F, R>() == Zero, TestZeroShape<F, R, Zero>, CyclesOn<F>(FieldTestTiming));
}

template <bool Decimal, Field F, Reg R, Reg S, bool Equal>
inline constexpr Opcode TestPair = {&OpTestPair<Decimal, F, R, S, Equal>, TestPairShape<F, R, S, Equal>};

template <bool Decimal, Field F, Reg R, bool Zero>
inline constexpr Opcode TestZero = {&OpTestZero<Decimal, F, R, Zero>, TestZeroShape<F, R, Zero>};

// The sixteen tests of one field, by the third opcode nibble.
template <bool Decimal, Field F>
constexpr void FillEqualityRow(OpcodeMap& map, unsigned n0, unsigned n1)
{
    FillOpcode(map, n0, n1, 0x0, TestPair<Decimal, F, Reg::A, Reg::B, true>);  // ?A=B
    FillOpcode(map, n0, n1, 0x1, TestPair<Decimal, F, Reg::B, Reg::C, true>);  // ?B=C
    FillOpcode(map, n0, n1, 0x2, TestPair<Decimal, F, Reg::C, Reg::A, true>);  // ?C=A
    FillOpcode(map, n0, n1, 0x3, TestPair<Decimal, F, Reg::D, Reg::C, true>);  // ?D=C
    FillOpcode(map, n0, n1, 0x4, TestPair<Decimal, F, Reg::A, Reg::B, false>); // ?A#B
    FillOpcode(map, n0, n1, 0x5, TestPair<Decimal, F, Reg::B, Reg::C, false>); // ?B#C
    FillOpcode(map, n0, n1, 0x6, TestPair<Decimal, F, Reg::C, Reg::A, false>); // ?C#A
    FillOpcode(map, n0, n1, 0x7, TestPair<Decimal, F, Reg::D, Reg::C, false>); // ?D#C
    FillOpcode(map, n0, n1, 0x8, TestZero<Decimal, F, Reg::A, true>);          // ?A=0
    FillOpcode(map, n0, n1, 0x9, TestZero<Decimal, F, Reg::B, true>);          // ?B=0
    FillOpcode(map, n0, n1, 0xA, TestZero<Decimal, F, Reg::C, true>);          // ?C=0
    FillOpcode(map, n0, n1, 0xB, TestZero<Decimal, F, Reg::D, true>);          // ?D=0
    FillOpcode(map, n0, n1, 0xC, TestZero<Decimal, F, Reg::A, false>);         // ?A#0
    FillOpcode(map, n0, n1, 0xD, TestZero<Decimal, F, Reg::B, false>);         // ?B#0
    FillOpcode(map, n0, n1, 0xE, TestZero<Decimal, F, Reg::C, false>);         // ?C#0
    FillOpcode(map, n0, n1, 0xF, TestZero<Decimal, F, Reg::D, false>);         // ?D#0
}

template <bool Decimal>
constexpr void FillEqualityTests(OpcodeMap& map)
{
    FillEqualityRow<Decimal, Field::A>(map, 0x8, 0xA);  // 8Ab  ?..A
    FillEqualityRow<Decimal, Field::P>(map, 0x9, 0x0);  // 90b  ?..P
    FillEqualityRow<Decimal, Field::WP>(map, 0x9, 0x1); // 91b  ?..WP
    FillEqualityRow<Decimal, Field::XS>(map, 0x9, 0x2); // 92b  ?..XS
    FillEqualityRow<Decimal, Field::X>(map, 0x9, 0x3);  // 93b  ?..X
    FillEqualityRow<Decimal, Field::S>(map, 0x9, 0x4);  // 94b  ?..S
    FillEqualityRow<Decimal, Field::M>(map, 0x9, 0x5);  // 95b  ?..M
    FillEqualityRow<Decimal, Field::B>(map, 0x9, 0x6);  // 96b  ?..B
    FillEqualityRow<Decimal, Field::W>(map, 0x9, 0x7);  // 97b  ?..W
}

} // namespace korvane
