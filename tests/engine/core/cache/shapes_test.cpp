#include "engine/core/cache/shapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/memory/memory.h"
#include "tests/support/machine.h"
#include "tests/support/program.h"

namespace {

using korvane::Cpu;
using korvane::Flow;
using korvane::InstructionShape;

// The shape of an instruction written as hexadecimal digits, from its
// first eight nibble bytes as the cache reads them.
InstructionShape Described(std::string_view digits, bool decimal = false)
{
    uint8_t nibbles[8] = {};
    for (const test::Program::Placed& nibble : test::Program(0).op(digits).build())
        nibbles[nibble.Address & 7] = nibble.Byte;
    uint64_t bytes;
    std::memcpy(&bytes, nibbles, sizeof bytes);
    return korvane::DescribeInstruction(bytes, decimal);
}

InstructionShape Hex(std::string_view digits)
{
    return Described(digits);
}

std::string Digits(uint64_t bytes)
{
    std::string text;
    for (unsigned k = 0; k < 8; ++k)
        text += "0123456789ABCDEF"[(bytes >> (8 * k)) & 15];
    return text;
}

// The handler that a description names moves PC on by the description's
// length and counts its cycles, for every instruction whose handler goes on
// by its length: the length and the cycles are written once, and the code
// cache, which reads them, runs what the reference path runs. Every first
// three nibbles are run in both modes, with every selector of the stubs,
// but for the cycles of fields WP, which follow P.
TEST(Shapes, EveryHandlerMovesOnAndCountsAsItsDescriptionSays)
{
    test::Machine m;
    constexpr uint32_t origin = 0x00100;
    int failures = 0, checked = 0;
    for (const bool decimal : {false, true}) {
        for (uint32_t prefix = 0; prefix < 0x1000; ++prefix) {
            const uint32_t index = korvane::DispatchIndex(prefix & 15, prefix >> 4 & 15, prefix >> 8);
            const bool stub = (decimal ? korvane::DecimalDescriptions : korvane::HexDescriptions)[index].Kind ==
                              Flow::Stub;
            for (uint32_t selectors = 0; selectors < (stub ? 0x1000u : 1u); ++selectors) {
                // Later nibbles of 1: no offset is 0, no count is all.
                const uint64_t bytes = (prefix & 15) | uint64_t{prefix >> 4 & 15} << 8 |
                                       uint64_t{prefix >> 8} << 16 | uint64_t{selectors & 15} << 24 |
                                       uint64_t{selectors >> 4 & 15} << 32 | uint64_t{selectors >> 8} << 40 |
                                       0x0101000000000000ull;
                const InstructionShape shape = korvane::DescribeInstruction(bytes, decimal);
                const korvane::Description& d = shape.What;
                if (d.Kind != Flow::Straight && d.Kind != Flow::Operands && d.Kind != Flow::Memory)
                    continue;
                std::memcpy(m.Rom.data() + origin, &bytes, sizeof bytes);
                decimal ? korvane::SwitchToDecimal() : korvane::SwitchToHex();
                korvane::SetP(3);
                Cpu.PC = origin;
                Cpu.D0 = 0x20000;
                Cpu.D1 = 0x30000;
                Cpu.SliceCycles = 0;
                m.step();
                ++checked;
                const bool cyclesFollowP = d.Range == korvane::Field::WP;
                if (Cpu.PC != origin + d.Length || (!cyclesFollowP && Cpu.SliceCycles != d.Cycles)) {
                    ADD_FAILURE() << Digits(bytes) << (decimal ? " in decimal mode" : " in hexadecimal mode")
                                  << ": PC moved " << Cpu.PC - origin << " for length " << unsigned{d.Length}
                                  << ", cycles " << Cpu.SliceCycles << " for " << d.Cycles;
                    if (++failures == 10)
                        return;
                }
            }
        }
    }
    EXPECT_GT(checked, 100000);
}

// The loop's operands come from the instruction's own nibbles, where its
// description places them.
TEST(Shapes, TheLoopsOperandsAreTheInstructionsNibbles)
{
    EXPECT_EQ(Hex("1B12345").Operand.PointerLoad.Nibbles, 0x54321u); // D0=(5)
    EXPECT_EQ(Hex("1B12345").Operand.PointerLoad.Kept, 0u);
    EXPECT_EQ(Hex("19AB").Operand.PointerLoad.Nibbles, 0xBAu); // D0=(2)
    EXPECT_EQ(Hex("19AB").Operand.PointerLoad.Kept, 0xFFF00u);
    EXPECT_EQ(Hex("16F").Operand.Step, 16u);            // D0=D0+ 16
    EXPECT_EQ(Hex("1C0").Operand.Step, 0u - 1);         // D1=D1- 1
    EXPECT_EQ(Hex("35123456").Operand.Constant.Nibbles, 0x654321u); // LC
    EXPECT_EQ(Hex("35123456").Operand.Constant.Taken, 0xFFFFFFu);
    EXPECT_EQ(Hex("300").Operand.Constant.Taken, 0xFu);
    EXPECT_EQ(Hex("2C").Operand.Number, 12u);           // P= 12
    EXPECT_EQ(Hex("85F").Operand.Bits, 0x8000u);        // ST=1 15
    EXPECT_EQ(Hex("831AB").Operand.Number, 1u);         // ?HST=0 1
    EXPECT_EQ(Hex("412").Branch.Offset, 1 + 0x21);      // GOC, from the offset field
    EXPECT_EQ(Hex("5F8").Branch.Offset, 1 + 0x8F - 0x100); // GONC backwards
    EXPECT_EQ(Hex("6123").Branch.Offset, 1 + 0x321);    // GOTO
    EXPECT_EQ(Hex("6FFF").Branch.Offset, 0);
    EXPECT_EQ(Hex("7123").Branch.Offset, 4 + 0x321);    // GOSUB, from the return address
    EXPECT_EQ(Hex("7123").Operand.ReturnOffset, 4u);
    EXPECT_EQ(Hex("8C1234").Branch.Offset, 2 + 0x4321); // GOLONG
    EXPECT_EQ(Hex("8E0008").Branch.Offset, 6 - 0x8000); // GOSUBL
    EXPECT_EQ(Hex("8E0008").Operand.ReturnOffset, 6u);
    EXPECT_EQ(Hex("8D12345").Branch.Address, 0x54321u); // GOVLNG
    EXPECT_EQ(Hex("8F12345").Branch.Address, 0x54321u); // GOSBVL
    EXPECT_EQ(Hex("8F12345").Operand.ReturnOffset, 7u);
    EXPECT_EQ(Hex("8A0F7").Branch.Offset, 3 + 0x7F);    // ?A=B A GOYES
    EXPECT_EQ(Hex("86308").Branch.Offset, 3 - 0x80);    // ?ST=0 3 GOYES backwards
}

// A field's mask and the registers over their live form: the packed words
// in hexadecimal mode, the nibble bytes in decimal mode.
TEST(Shapes, FieldWorkReachesTheLiveFormOfItsRegisters)
{
    const InstructionShape add = Hex("A61"); // B=B+C B
    EXPECT_EQ(add.Operand.FieldMask, 0xFFu);
    EXPECT_EQ(add.Target, &Cpu.B.PackedLow);
    EXPECT_EQ(add.Source.Register, &Cpu.C.PackedLow);
    EXPECT_EQ(Hex("B46").Source.Unit, uint64_t{1} << 60);   // C=C+1 S
    EXPECT_EQ(Hex("E6").Source.Unit, 1u);                   // C=C+1 A
    EXPECT_EQ(Hex("ADC").Operand.FieldMask, 0x0FFFFFFFFFFFF000u); // ABEX M
    const InstructionShape clear = Described("AA3", true); // D=0 XS
    ASSERT_TRUE(clear.LoopWork);
    EXPECT_EQ(clear.Operand.FieldMask, 0xFF0000u);
    EXPECT_EQ(clear.Target, Cpu.D.Nibbles);
    const InstructionShape copy = Described("D4", true); // A=B A
    EXPECT_EQ(copy.Operand.FieldMask, 0xFFFFFFFFFFu);
    EXPECT_EQ(copy.Source.Register, Cpu.B.Nibbles);
}

// Decimal arithmetic is the loop's on the fields within the first eight
// nibbles, over their bytes, and on field W, whose sixteen bytes its labels
// take whole; not on the fields that end beyond nibble 7 otherwise, nor on
// P and WP.
TEST(Shapes, DecimalArithmeticReachesTheNibbleBytes)
{
    const InstructionShape add = Described("C9", true); // C=C+B A
    ASSERT_TRUE(add.LoopWork);
    EXPECT_EQ(add.Operand.FieldMask, 0xFFFFFFFFFFu);
    EXPECT_EQ(add.Target, Cpu.C.Nibbles);
    EXPECT_EQ(add.Source.Register, Cpu.B.Nibbles);
    const InstructionShape increment = Described("B56", true); // C=C+1 M
    EXPECT_FALSE(increment.LoopWork);
    const InstructionShape decrement = Described("A2E", true); // C=C-1 XS
    ASSERT_TRUE(decrement.LoopWork);
    EXPECT_EQ(decrement.Operand.FieldMask, 0xFF0000u);
    EXPECT_EQ(decrement.Source.Unit, 0x10000u);
    const InstructionShape negate = Described("BFB", true); // D=-D W
    ASSERT_TRUE(negate.LoopWork);
    EXPECT_EQ(negate.Target, Cpu.D.Nibbles);
    EXPECT_FALSE(Described("A00", true).LoopWork); // A=A+B P
    EXPECT_FALSE(Described("A10", true).LoopWork); // A=A+B WP
    EXPECT_FALSE(Described("B4C", true).LoopWork); // A=B-A S
}

} // namespace
