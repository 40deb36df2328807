#include "engine/core/cache/threaded_labels.h"

#include "engine/decode/group0.h"
#include "engine/groupA-F/field_instruction.h"

namespace korvane {

namespace {

constexpr ThreadedLabel Offset(ThreadedLabel first, unsigned by)
{
    return static_cast<ThreadedLabel>(static_cast<unsigned>(first) + by);
}

// The lists in threaded_labels.h keep each family's labels together, in the
// order these offsets count on.
using L = ThreadedLabel;
static_assert(Offset(L::AddField2A, 4) == L::AddField3A && Offset(L::AddField2A, 8) == L::AddWideField3A);
static_assert(Offset(L::ClearField2A, 4) == L::ClearField2Entry && Offset(L::ClearField2A, 5) == L::ClearField3A);
static_assert(Offset(L::ClearField2A, 10) == L::CopyField2A && Offset(L::DecrementField2A, 8) == L::NegateField2A);
static_assert(Offset(L::NegateField2A, 8) == L::ComplementField2A);
static_assert(Offset(L::ComplementField3D, 1) == L::AddDecimalField2A);
static_assert(Offset(L::AddDecimalField2A, 8) == L::AddDecimalWholeField3A);
static_assert(Offset(L::AddDecimalField2A, 12) == L::SubtractDecimalField2A);
static_assert(Offset(L::AddDecimalField2A, 12 * 6) == L::ComplementDecimalField2A);
static_assert(Offset(L::ComplementDecimalWholeField3D, 1) == L::ClearField2A);
static_assert(Offset(L::Read2A0, 3) == L::Read2C1 && Offset(L::Read2ShortA0, 4) == L::Read5ShortA0);
static_assert(Offset(L::LoadPointer4D0, 3) == L::LoadPointer4D1 && Offset(L::LoadC3, 5) == L::LoadC8);
static_assert(Offset(L::ReturnSetXM, static_cast<unsigned>(ReturnKind::ClearCarry)) == L::ReturnClearCarry);

// A handler called as its flow says.
ThreadedLabel CalledLabel(const Description& d)
{
    using enum ThreadedLabel;
    switch (d.Kind) {
    case Flow::Straight:
        if (d.Length >= 2 && d.Length <= 6)
            return Offset(Straight2, d.Length - 2u);
        return Operands;
    case Flow::Operands: return Operands;
    case Flow::Memory: return Memory;
    case Flow::Transfer: return Transfer;
    default: return Reference;
    }
}

// The label of work whose every instruction is length nibbles long; an
// instruction of another length has its handler called.
ThreadedLabel OfLength(const Description& d, unsigned length, ThreadedLabel label)
{
    return d.Length == length ? label : CalledLabel(d);
}

// The decimal field arithmetic: by the work, in its order from AddField,
// the length or field W, then the target A to D.
ThreadedLabel DecimalLabel(const Description& d, unsigned length, unsigned target)
{
    using enum ThreadedLabel;
    const unsigned work = static_cast<unsigned>(d.Job) - static_cast<unsigned>(Work::AddField);
    const unsigned kind = d.Range == Field::W ? 8 : 4 * length;
    return Offset(AddDecimalField2A, 12 * work + kind + target);
}

// The field work: by the work, narrow or wide, the length, then the target
// A to D. The moves in decimal mode, and an exchange whose partner is not
// the one its target is paired with (RegisterPairs), as the constant
// labels' are, take the entry's registers.
ThreadedLabel FieldLabel(const InstructionShape& shape)
{
    using enum ThreadedLabel;
    const Description& d = shape.What;
    if (d.Length != 2 && d.Length != 3)
        return CalledLabel(d);
    const unsigned target = static_cast<unsigned>(d.Target);
    const unsigned length = d.Length - 2u;
    // Only groups A and B (three nibbles) name a field that ends at nibble 15.
    const bool wide = FixedHigh(d.Range) == 15;
    if (wide && length == 0)
        return CalledLabel(d);
    if (shape.Decimal && IsFieldArithmetic(d.Job))
        return DecimalLabel(d, length, target);
    switch (d.Job) {
    case Work::AddField: return wide ? Offset(AddWideField3A, target) : Offset(AddField2A, 4 * length + target);
    case Work::SubtractField: return Offset(SubtractField2A, 4 * length + target);
    case Work::SubtractFromField: return Offset(SubtractFromField2A, 4 * length + target);
    case Work::IncrementField:
        return wide ? Offset(IncrementWideField3A, target) : Offset(IncrementField2A, 4 * length + target);
    case Work::DecrementField: return Offset(DecrementField2A, 4 * length + target);
    case Work::NegateField: return Offset(NegateField2A, 4 * length + target);
    case Work::ComplementField: return Offset(ComplementField2A, 4 * length + target);
    default: break;
    }
    const bool entry = shape.Decimal || (d.Job == Work::ExchangeField && d.Source != RegisterPairs[target].S);
    const ThreadedLabel first = d.Job == Work::ClearField ? ClearField2A
                                : d.Job == Work::CopyField ? CopyField2A
                                                           : ExchangeField2A;
    return Offset(first, 5 * length + (entry ? 4 : target));
}

// The transfers: by the nibbles, 14x (three nibbles long) moving 2 or 5,
// then A or C and D0 or D1.
ThreadedLabel TransferLabel(const Description& d)
{
    using enum ThreadedLabel;
    const bool read = d.Job == Work::ReadNibbles;
    ThreadedLabel first;
    switch (TransferNibbles(d) | d.Length << 8) {
    case 2 | 3 << 8: first = read ? Read2ShortA0 : Write2ShortA0; break;
    case 5 | 3 << 8: first = read ? Read5ShortA0 : Write5ShortA0; break;
    case 2 | 4 << 8: first = read ? Read2A0 : Write2A0; break;
    case 5 | 4 << 8: first = read ? Read5A0 : Write5A0; break;
    case 8 | 4 << 8: first = read ? Read8A0 : Write8A0; break;
    case 16 | 4 << 8: first = read ? Read16A0 : Write16A0; break;
    default: return CalledLabel(d);
    }
    if (d.Target != Reg::A && d.Target != Reg::C)
        return CalledLabel(d);
    return Offset(first, 2 * (d.Target == Reg::C) + (d.Pointer == DataPointer::D1));
}

ThreadedLabel PointerLoadLabel(const Description& d)
{
    using enum ThreadedLabel;
    const unsigned by = d.Pointer == DataPointer::D1 ? 3 : 0;
    switch (d.Length) {
    case 4: return Offset(LoadPointer4D0, by);
    case 6: return Offset(LoadPointer6D0, by);
    case 7: return Offset(LoadPointer7D0, by);
    default: return CalledLabel(d);
    }
}

} // namespace

ThreadedLabel LabelFor(const InstructionShape& shape)
{
    using enum ThreadedLabel;
    const Description& d = shape.What;
    if (!shape.LoopWork)
        return CalledLabel(d);
    switch (d.Job) {
    case Work::Call: return CalledLabel(d);
    case Work::AddField:
    case Work::SubtractField:
    case Work::SubtractFromField:
    case Work::IncrementField:
    case Work::DecrementField:
    case Work::NegateField:
    case Work::ComplementField:
    case Work::ClearField:
    case Work::CopyField:
    case Work::ExchangeField: return FieldLabel(shape);
    case Work::PointerAdd:
    case Work::PointerSubtract: return OfLength(d, 3, d.Pointer == DataPointer::D1 ? StepD1 : StepD0);
    case Work::LoadPointer: return PointerLoadLabel(d);
    case Work::SetP: return OfLength(d, 2, SetP);
    // The page's entries run in its mode, so a switch to the other one
    // always changes the mode.
    case Work::SwitchToHex: return OfLength(d, 2, shape.Decimal ? SwitchToHex : StayInMode);
    case Work::SwitchToDecimal: return OfLength(d, 2, shape.Decimal ? StayInMode : SwitchToDecimal);
    case Work::SetStatus: return OfLength(d, 3, SetStatus);
    case Work::ClearStatus: return OfLength(d, 3, ClearStatus);
    case Work::LoadC: return d.Length >= 3 && d.Length <= 8 ? Offset(LoadC3, d.Length - 3u) : CalledLabel(d);
    case Work::ReadNibbles:
    case Work::WriteNibbles: return TransferLabel(d);
    case Work::BranchOnCarry: return OfLength(d, 3, BranchOnCarry);
    case Work::BranchOnNoCarry: return OfLength(d, 3, BranchOnNoCarry);
    case Work::Goto: return Goto;
    case Work::GoVeryLong: return GoVeryLong;
    case Work::Gosub: return Gosub;
    case Work::GosubVeryLong: return GosubVeryLong;
    case Work::Return:
        return d.Number <= static_cast<unsigned>(ReturnKind::ClearCarry) ? Offset(ReturnSetXM, d.Number)
                                                                         : CalledLabel(d);
    case Work::JumpThroughMemory: return d.Target == Reg::A ? JumpThroughA : JumpThroughC;
    case Work::TestFieldsEqual: return OfLength(d, 5, TestFieldsEqual);
    case Work::TestFieldsDiffer: return OfLength(d, 5, TestFieldsDiffer);
    case Work::TestFieldZero: return OfLength(d, 5, TestFieldZero);
    case Work::TestFieldNonZero: return OfLength(d, 5, TestFieldNonZero);
    case Work::TestStatusSet: return OfLength(d, 5, TestStatusSet);
    case Work::TestStatusClear: return OfLength(d, 5, TestStatusClear);
    case Work::TestPointerEqual: return OfLength(d, 5, TestPointerEqual);
    case Work::TestPointerDiffers: return OfLength(d, 5, TestPointerDiffers);
    case Work::TestHstClear: return OfLength(d, 5, TestHstClear);
    }
    return CalledLabel(d);
}

} // namespace korvane
