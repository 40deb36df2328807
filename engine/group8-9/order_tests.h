// Register order comparisons: 8Bb on field A, 9ab with a 8-F on the fields
// P to W, each ending in the GOYES/RTNYES tail. The field's nibbles form an
// unsigned number; nibble values, not decimal digits, so both modes agree.
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/group8-9/test_tail.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

enum class Order { Greater, Less, GreaterEqual, LessEqual };

template <Order O>
inline bool OrderHolds(uint32_t r, uint32_t s)
{
    if constexpr (O == Order::Greater)
        return r > s;
    else if constexpr (O == Order::Less)
        return r < s;
    else if constexpr (O == Order::GreaterEqual)
        return r >= s;
    else
        return r <= s;
}

// The masks cut the field out in place, so the masked words compare as the
// field's values; the high word is the more significant and decides first.
template <bool Decimal, Field F, Reg R, Reg S, Order O>
inline bool FieldOrderHolds()
{
    const NibbleRegister& r = Working<R>();
    const NibbleRegister& s = Working<S>();
    if constexpr (Decimal) {
        const unsigned lo = FieldLow<F>();
        unsigned k = FieldHigh<F>();
        while (k > lo && r.Nibbles[k] == s.Nibbles[k])
            --k;
        return OrderHolds<O>(r.Nibbles[k], s.Nibbles[k]);
    } else {
        const FieldMask m = MaskOf<F>();
        const uint32_t rHigh = r.PackedHigh & m.High;
        const uint32_t sHigh = s.PackedHigh & m.High;
        if (rHigh != sHigh)
            return OrderHolds<O>(rHigh, sHigh);
        return OrderHolds<O>(r.PackedLow & m.Low, s.PackedLow & m.Low);
    }
}

template <Field F, Reg R, Reg S>
inline constexpr Description CompareOrderShape = FieldTestShape<F>(Work::Call, R, S);

template <bool Decimal, Field F, Reg R, Reg S, Order O>
void OpCompareOrder()
{
    TestBranchTail(FieldOrderHolds<Decimal, F, R, S, O>(), CompareOrderShape<F, R, S>, CyclesOn<F>(FieldTestTiming));
}

template <bool Decimal, Field F, Reg R, Reg S, Order O>
inline constexpr Opcode CompareOrder = {&OpCompareOrder<Decimal, F, R, S, O>, CompareOrderShape<F, R, S>};

// The sixteen comparisons of one field, by the third opcode nibble.
template <bool Decimal, Field F>
constexpr void FillOrderRow(OpcodeMap& map, unsigned n0, unsigned n1)
{
    FillOpcode(map, n0, n1, 0x0, CompareOrder<Decimal, F, Reg::A, Reg::B, Order::Greater>);      // ?A>B
    FillOpcode(map, n0, n1, 0x1, CompareOrder<Decimal, F, Reg::B, Reg::C, Order::Greater>);      // ?B>C
    FillOpcode(map, n0, n1, 0x2, CompareOrder<Decimal, F, Reg::C, Reg::A, Order::Greater>);      // ?C>A
    FillOpcode(map, n0, n1, 0x3, CompareOrder<Decimal, F, Reg::D, Reg::C, Order::Greater>);      // ?D>C
    FillOpcode(map, n0, n1, 0x4, CompareOrder<Decimal, F, Reg::A, Reg::B, Order::Less>);         // ?A<B
    FillOpcode(map, n0, n1, 0x5, CompareOrder<Decimal, F, Reg::B, Reg::C, Order::Less>);         // ?B<C
    FillOpcode(map, n0, n1, 0x6, CompareOrder<Decimal, F, Reg::C, Reg::A, Order::Less>);         // ?C<A
    FillOpcode(map, n0, n1, 0x7, CompareOrder<Decimal, F, Reg::D, Reg::C, Order::Less>);         // ?D<C
    FillOpcode(map, n0, n1, 0x8, CompareOrder<Decimal, F, Reg::A, Reg::B, Order::GreaterEqual>); // ?A>=B
    FillOpcode(map, n0, n1, 0x9, CompareOrder<Decimal, F, Reg::B, Reg::C, Order::GreaterEqual>); // ?B>=C
    FillOpcode(map, n0, n1, 0xA, CompareOrder<Decimal, F, Reg::C, Reg::A, Order::GreaterEqual>); // ?C>=A
    FillOpcode(map, n0, n1, 0xB, CompareOrder<Decimal, F, Reg::D, Reg::C, Order::GreaterEqual>); // ?D>=C
    FillOpcode(map, n0, n1, 0xC, CompareOrder<Decimal, F, Reg::A, Reg::B, Order::LessEqual>);    // ?A<=B
    FillOpcode(map, n0, n1, 0xD, CompareOrder<Decimal, F, Reg::B, Reg::C, Order::LessEqual>);    // ?B<=C
    FillOpcode(map, n0, n1, 0xE, CompareOrder<Decimal, F, Reg::C, Reg::A, Order::LessEqual>);    // ?C<=A
    FillOpcode(map, n0, n1, 0xF, CompareOrder<Decimal, F, Reg::D, Reg::C, Order::LessEqual>);    // ?D<=C
}

template <bool Decimal>
constexpr void FillOrderTests(OpcodeMap& map)
{
    FillOrderRow<Decimal, Field::A>(map, 0x8, 0xB);  // 8Bb  ?..A
    FillOrderRow<Decimal, Field::P>(map, 0x9, 0x8);  // 98b  ?..P
    FillOrderRow<Decimal, Field::WP>(map, 0x9, 0x9); // 99b  ?..WP
    FillOrderRow<Decimal, Field::XS>(map, 0x9, 0xA); // 9Ab  ?..XS
    FillOrderRow<Decimal, Field::X>(map, 0x9, 0xB);  // 9Bb  ?..X
    FillOrderRow<Decimal, Field::S>(map, 0x9, 0xC);  // 9Cb  ?..S
    FillOrderRow<Decimal, Field::M>(map, 0x9, 0xD);  // 9Db  ?..M
    FillOrderRow<Decimal, Field::B>(map, 0x9, 0xE);  // 9Eb  ?..B
    FillOrderRow<Decimal, Field::W>(map, 0x9, 0xF);  // 9Fb  ?..W
}

} // namespace korvane
