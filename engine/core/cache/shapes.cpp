// The shapes of instructions, looked up in the opcode map's descriptions.
// Where a decode stub selects by later nibbles, its description names the
// leaves it selects among, so that the cache calls the leaf directly; a
// selector that names no instruction (NoInstruction) is left to the
// reference path, which stays on it.
#include "engine/core/cache/shapes.h"

#include "engine/decode/data_pointers.h"
#include "engine/decode/transfers.h"
#include "engine/groupA-F/field_instruction.h"

namespace korvane {

namespace {

unsigned NibbleAt(uint64_t bytes, unsigned k)
{
    return (bytes >> (8 * k)) & 0x0F;
}

// The operand's nibbles, which lie within the first eight.
uint32_t NibblesOf(uint64_t bytes, Immediate operand)
{
    uint32_t value = 0;
    for (unsigned k = operand.Count; k-- > 0;)
        value = value << 4 | NibbleAt(bytes, operand.At + k);
    return value;
}

// A relative jump's target less the instruction's address.
int32_t BranchOf(uint64_t bytes, Immediate offset)
{
    return offset.From + SignedNibbles(NibblesOf(bytes, offset), offset.Count);
}

// The entry of the opcode map that the first three nibbles reach, and past
// every stub, its leaf.
Opcode LeafOf(uint64_t bytes, bool decimal)
{
    const unsigned index = DispatchIndexOfWord(static_cast<uint32_t>(bytes));
    Opcode opcode = decimal ? Opcode{DecimalDispatchTable[index], DecimalDescriptions[index]}
                            : Opcode{HexDispatchTable[index], HexDescriptions[index]};
    while (opcode.Shape.Kind == Flow::Stub) {
        unsigned select = 0;
        for (unsigned k = 0; k < opcode.Shape.Selectors; ++k)
            select = select << 4 | NibbleAt(bytes, opcode.Shape.Selector + k);
        opcode = opcode.Shape.Leaves[select];
    }
    return opcode;
}

// The live form of a working register: in hexadecimal mode its two packed
// words, which the loop reads as one little-endian 64-bit value; in decimal
// mode its nibble bytes, of which the loop reads the first eight as one.
void* FormOf(Reg r, bool decimal)
{
    NibbleRegister* registers[] = {&Cpu.A, &Cpu.B, &Cpu.C, &Cpu.D};
    NibbleRegister& reg = *registers[static_cast<unsigned>(r)];
    return decimal ? static_cast<void*>(reg.Nibbles) : static_cast<void*>(&reg.PackedLow);
}

// The field's mask over the live form in the mode, where the loop has one:
// P and WP follow P and are left to the handlers, and in decimal mode only
// the fields within the first eight nibbles (XS, X, B and A), whose nibble
// bytes are one word, a byte a nibble, are the loop's.
bool FieldMaskIn(Field field, bool decimal, uint64_t& mask)
{
    if (!IsFixed(field))
        return false;
    mask = FixedMask(field);
    if (!decimal)
        return true;
    if (mask > 0xFFFFFFFF)
        return false;
    mask = SpreadNibbles(static_cast<uint32_t>(mask)) * 0x11;
    return true;
}

// The work of the description as the loop does it, with its operands from
// the instruction's bytes, where the loop has it in the mode. Groups A to F
// in decimal mode: the fields within the first eight nibbles, and the
// arithmetic on field W too, whose labels take all sixteen nibble bytes and
// know its mask.
bool LoopWork(const Description& d, uint64_t bytes, bool decimal, InstructionShape& shape)
{
    shape.Cost = d.Cycles;
    switch (d.Job) {
    case Work::Call:
        return false;
    case Work::AddField:
    case Work::SubtractField:
    case Work::SubtractFromField:
    case Work::IncrementField:
    case Work::DecrementField:
    case Work::NegateField:
    case Work::ComplementField:
    case Work::ClearField:
    case Work::CopyField:
    case Work::ExchangeField:
        if (decimal && d.Range == Field::W && IsFieldArithmetic(d.Job))
            shape.Operand.FieldMask = ~uint64_t{0};
        else if (!FieldMaskIn(d.Range, decimal, shape.Operand.FieldMask))
            return false;
        shape.Target = FormOf(d.Target, decimal);
        if (d.Job == Work::IncrementField || d.Job == Work::DecrementField)
            shape.Source.Unit = FieldUnit(shape.Operand.FieldMask);
        else
            shape.Source.Register = FormOf(d.Source, decimal);
        return true;
    case Work::PointerAdd:
        shape.Operand.Step = d.Number;
        return true;
    case Work::PointerSubtract:
        shape.Operand.Step = 0u - d.Number;
        return true;
    case Work::LoadPointer:
        shape.Operand.PointerLoad = {NibblesOf(bytes, d.Operand), KeptAbove(d.Operand.Count)};
        return true;
    case Work::SetP:
        shape.Operand.Number = d.Number;
        return true;
    case Work::SwitchToHex:
    case Work::SwitchToDecimal:
        return true;
    case Work::SetStatus:
    case Work::ClearStatus:
        shape.Operand.Bits = 1u << d.Number;
        return true;
    case Work::LoadC: // up to six nibbles: all in the eight bytes
        if (decimal || d.Operand.Count > 6)
            return false;
        shape.Operand.Constant = {NibblesOf(bytes, d.Operand), static_cast<uint32_t>(RunMask(d.Operand.Count))};
        return true;
    case Work::ReadNibbles:
    case Work::WriteNibbles: {
        const unsigned nibbles = TransferNibbles(d);
        if (decimal || (nibbles != 2 && nibbles != 5 && nibbles != 8 && nibbles != 16))
            return false;
        shape.Operand.Handler = shape.Handler;
        shape.Branch.Length = d.Length;
        return true;
    }
    case Work::BranchOnCarry:
    case Work::BranchOnNoCarry:
    case Work::Goto:
        shape.Branch.Offset = BranchOf(bytes, d.Operand);
        return true;
    case Work::GoVeryLong:
        shape.Branch.Address = NibblesOf(bytes, d.Operand);
        return true;
    case Work::Gosub:
        shape.Operand.ReturnOffset = d.Length;
        shape.Branch.Offset = BranchOf(bytes, d.Operand);
        return true;
    case Work::GosubVeryLong:
        shape.Operand.ReturnOffset = d.Length;
        shape.Branch.Address = NibblesOf(bytes, d.Operand);
        return true;
    case Work::Return:
        return true;
    case Work::JumpThroughMemory:
        return !decimal;
    case Work::TestFieldsEqual:
    case Work::TestFieldsDiffer:
    case Work::TestFieldZero:
    case Work::TestFieldNonZero:
    case Work::TestStatusSet:
    case Work::TestStatusClear:
    case Work::TestPointerEqual:
    case Work::TestPointerDiffers:
    case Work::TestHstClear:
        // RTNYES pops, so only GOYES is the loop's own.
        if (NibblesOf(bytes, d.Operand) == 0)
            return false;
        shape.Branch.Offset = BranchOf(bytes, d.Operand);
        break;
    }
    switch (d.Job) {
    case Work::TestFieldsEqual:
    case Work::TestFieldsDiffer:
        shape.Source.Register = FormOf(d.Source, decimal);
        [[fallthrough]];
    case Work::TestFieldZero:
    case Work::TestFieldNonZero:
        shape.Target = FormOf(d.Target, decimal);
        return FieldMaskIn(d.Range, decimal, shape.Operand.FieldMask);
    case Work::TestStatusSet:
    case Work::TestStatusClear:
        shape.Operand.Bits = 1u << d.Number;
        return true;
    default: // the tests of P and HST
        shape.Operand.Number = d.Number;
        return true;
    }
}

// The call of the handler as the description's flow says.
void CallWork(const Description& d, InstructionShape& shape)
{
    shape.Operand.Handler = shape.Handler;
    shape.Branch.Length = d.Length;
}

} // namespace

unsigned TransferNibbles(const Description& transfer)
{
    if (transfer.Number != 0)
        return transfer.Number;
    return IsFixed(transfer.Range) && FixedLow(transfer.Range) == 0 ? FixedLength(transfer.Range) : 0;
}

// The loop's own work where it has it; otherwise the handler to call. A
// tagged instruction always goes to the reference path, whose trap it is.
InstructionShape DescribeInstruction(uint64_t bytes, bool decimal)
{
    InstructionShape shape;
    shape.Decimal = decimal;
    if (bytes & BreakpointTag)
        return shape;
    const Opcode leaf = LeafOf(bytes, decimal);
    shape.What = leaf.Shape;
    shape.Handler = leaf.Handler;
    shape.LoopWork = LoopWork(leaf.Shape, bytes, decimal, shape);
    if (!shape.LoopWork) {
        // What the loop's work left behind does not reach the entry.
        shape.Cost = 0;
        shape.Target = nullptr;
        shape.Operand = {};
        shape.Source = {};
        shape.Branch = {};
        CallWork(leaf.Shape, shape);
    }
    return shape;
}

} // namespace korvane
