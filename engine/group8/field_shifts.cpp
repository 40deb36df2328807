// The one-bit right shift of a field (819fs, rSRB.f), a leaf of the 819
// stub.
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/leaves.h"

namespace korvane {

namespace {

inline constexpr FieldTiming FieldShiftTiming = {.Length = 5, .Base = 34, .PerNibble = 4};

// The field is one unsigned number: each nibble's bit 0 enters the bit 3 of
// the nibble below, the field's top bit becomes 0 and its bit 0 leaves
// through SB. Nothing crosses the field's edges.
template <bool Decimal, Field F, Reg R>
void OpShiftFieldRight()
{
    NibbleRegister& r = Working<R>();
    if constexpr (Decimal) {
        const unsigned low = FieldLow<F>();
        const unsigned high = FieldHigh<F>();
        if (r.Nibbles[low] & 1)
            Cpu.HST |= HstSB;
        for (unsigned k = low; k < high; ++k)
            r.Nibbles[k] = static_cast<uint8_t>((r.Nibbles[k] >> 1) | (r.Nibbles[k + 1] & 1) << 3);
        r.Nibbles[high] >>= 1;
    } else {
        const FieldMask m = MaskOf<F>();
        const uint64_t mask = uint64_t{m.High} << 32 | m.Low;
        const uint64_t value = uint64_t{r.PackedHigh} << 32 | r.PackedLow;
        if (value & mask & (~mask + 1)) // the field's lowest bit
            Cpu.HST |= HstSB;
        const uint64_t shifted = (value & ~mask) | (((value & mask) >> 1) & mask);
        r.PackedLow = static_cast<uint32_t>(shifted);
        r.PackedHigh = static_cast<uint32_t>(shifted >> 32);
    }
    FinishOn<F>(FieldShiftTiming);
}

// 819fs on one field, by s.
template <bool Decimal, Field F, Reg R>
constexpr Opcode ShiftFieldRight = {&OpShiftFieldRight<Decimal, F, R>, FieldShape<F>(Flow::Straight, FieldShiftTiming)};

template <bool Decimal, Field F>
constexpr OpcodeRow ShiftsOn()
{
    return {
        ShiftFieldRight<Decimal, F, Reg::A>, // 819f0  ASRB.f
        ShiftFieldRight<Decimal, F, Reg::B>, // 819f1  BSRB.f
        ShiftFieldRight<Decimal, F, Reg::C>, // 819f2  CSRB.f
        ShiftFieldRight<Decimal, F, Reg::D>, // 819f3  DSRB.f
        NoInstruction,                       // 819f4
        NoInstruction,                       // 819f5
        NoInstruction,                       // 819f6
        NoInstruction,                       // 819f7
        NoInstruction,                       // 819f8
        NoInstruction,                       // 819f9
        NoInstruction,                       // 819fA
        NoInstruction,                       // 819fB
        NoInstruction,                       // 819fC
        NoInstruction,                       // 819fD
        NoInstruction,                       // 819fE
        NoInstruction,                       // 819fF
    };
}

template <bool Decimal>
consteval OpcodeSquare ShiftsByField()
{
    return RowsByFieldCode([](auto field) { return ShiftsOn<Decimal, decltype(field)::value>(); });
}

} // namespace

constinit const ByMode<OpcodeSquare> FieldShiftLeaves = {ShiftsByField<false>(), ShiftsByField<true>()};

} // namespace korvane
