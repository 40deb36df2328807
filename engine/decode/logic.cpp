// The AND and OR handlers of 0Efo and the leaf table their stubs index.
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/logic.h"
#include "engine/decode/leaves.h"

namespace korvane {

namespace {

inline constexpr FieldTiming AndOrTiming = {.Length = 4, .Base = 24, .PerNibble = 4};

// Hexadecimal members work on whole words: AND lets the destination keep the
// nibbles outside the field by widening the source with the inverted mask,
// OR lets through only the source's bits inside the field. Only P and WP
// consult P, through the mask and the cost.
template <bool Decimal, Reg Dst, Reg Src, Field F>
void OpAnd()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& src = Working<Src>();
    if constexpr (Decimal) {
        const unsigned high = FieldHigh<F>();
        for (unsigned k = FieldLow<F>(); k <= high; ++k)
            dst.Nibbles[k] &= src.Nibbles[k];
    } else {
        const FieldMask mask = MaskOf<F>();
        dst.PackedLow &= ~mask.Low | src.PackedLow;
        dst.PackedHigh &= ~mask.High | src.PackedHigh;
    }
    FinishOn<F>(AndOrTiming);
}

template <bool Decimal, Reg Dst, Reg Src, Field F>
void OpOr()
{
    NibbleRegister& dst = Working<Dst>();
    const NibbleRegister& src = Working<Src>();
    if constexpr (Decimal) {
        const unsigned high = FieldHigh<F>();
        for (unsigned k = FieldLow<F>(); k <= high; ++k)
            dst.Nibbles[k] |= src.Nibbles[k];
    } else {
        const FieldMask mask = MaskOf<F>();
        dst.PackedLow |= src.PackedLow & mask.Low;
        dst.PackedHigh |= src.PackedHigh & mask.High;
    }
    FinishOn<F>(AndOrTiming);
}

template <bool Decimal, Reg Dst, Reg Src, Field F>
constexpr Opcode And = {&OpAnd<Decimal, Dst, Src, F>, FieldShape<F>(Flow::Straight, AndOrTiming)};

template <bool Decimal, Reg Dst, Reg Src, Field F>
constexpr Opcode Or = {&OpOr<Decimal, Dst, Src, F>, FieldShape<F>(Flow::Straight, AndOrTiming)};

// 0Efo for one field, by the operation nibble o.
template <bool Decimal, Field F>
constexpr OpcodeRow AndOrOperations()
{
    return {{
        And<Decimal, Reg::A, Reg::B, F>, // 0  A=A&B
        And<Decimal, Reg::B, Reg::C, F>, // 1  B=B&C
        And<Decimal, Reg::C, Reg::A, F>, // 2  C=C&A
        And<Decimal, Reg::D, Reg::C, F>, // 3  D=D&C
        And<Decimal, Reg::B, Reg::A, F>, // 4  B=B&A
        And<Decimal, Reg::C, Reg::B, F>, // 5  C=C&B
        And<Decimal, Reg::A, Reg::C, F>, // 6  A=A&C
        And<Decimal, Reg::C, Reg::D, F>, // 7  C=C&D
        Or<Decimal, Reg::A, Reg::B, F>,  // 8  A=A!B
        Or<Decimal, Reg::B, Reg::C, F>,  // 9  B=B!C
        Or<Decimal, Reg::C, Reg::A, F>,  // A  C=C!A
        Or<Decimal, Reg::D, Reg::C, F>,  // B  D=D!C
        Or<Decimal, Reg::B, Reg::A, F>,  // C  B=B!A
        Or<Decimal, Reg::C, Reg::B, F>,  // D  C=C!B
        Or<Decimal, Reg::A, Reg::C, F>,  // E  A=A!C
        Or<Decimal, Reg::C, Reg::D, F>,  // F  C=C!D
    }};
}

// By field nibble f: 8 to F all reach the same field-A row.
template <bool Decimal>
consteval OpcodeSquare AndOrByFieldCode()
{
    return RowsByFieldCode([](auto field) { return AndOrOperations<Decimal, decltype(field)::value>(); });
}

} // namespace

constinit const ByMode<OpcodeSquare> AndOrLeaves = {AndOrByFieldCode<false>(), AndOrByFieldCode<true>()};

} // namespace korvane
