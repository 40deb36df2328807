#include "engine/core/cache/threaded_labels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program.h"

namespace {

using korvane::ThreadedLabel;
using L = ThreadedLabel;

// The first eight nibble bytes of an instruction written as hexadecimal
// digits, the first in the low byte, as the cache reads them.
uint64_t Bytes(std::string_view digits)
{
    uint64_t bytes = 0;
    for (const test::Program::Placed& nibble : test::Program(0).op(digits).build())
        bytes |= nibble.Address < 8 ? uint64_t{nibble.Byte} << (8 * nibble.Address) : 0;
    return bytes;
}

ThreadedLabel LabelOf(std::string_view digits, bool decimal)
{
    return korvane::LabelFor(korvane::DescribeInstruction(Bytes(digits), decimal));
}

// Every label by name, in the order of ThreadedLabel.
const std::vector<std::string>& LabelNames()
{
#define KORVANE_LABEL_NAME(name) #name,
    static const std::vector<std::string> names = {KORVANE_THREADED_LABELS(KORVANE_LABEL_NAME)};
#undef KORVANE_LABEL_NAME
    return names;
}

std::string NameOf(ThreadedLabel label)
{
    const size_t index = static_cast<size_t>(label);
    return index < LabelNames().size() ? LabelNames()[index] : "label " + std::to_string(index);
}

// An instruction and the label it takes in each mode.
struct Expected {
    const char* Digits;
    ThreadedLabel Hexadecimal;
    ThreadedLabel Decimal;
};

void ExpectLabels(const std::vector<Expected>& cases)
{
    for (const Expected& e : cases) {
        EXPECT_EQ(NameOf(LabelOf(e.Digits, false)), NameOf(e.Hexadecimal)) << e.Digits << " in hexadecimal mode";
        EXPECT_EQ(NameOf(LabelOf(e.Digits, true)), NameOf(e.Decimal)) << e.Digits << " in decimal mode";
    }
}

// Groups A to F: the target register's own label, the field's length and
// width. In decimal mode the arithmetic has labels of its own, on field A
// (two nibbles long), the other fields within nibbles 0 to 7 and field W
// (Whole); the moves there take the entry's registers.
TEST(ThreadedLabels, FieldWorkTakesItsTargetsLabelByLengthAndWidth)
{
    ExpectLabels({
        {"C0", L::AddField2A, L::AddDecimalField2A},             // A=A+B A
        {"C1", L::AddField2B, L::AddDecimalField2B},             // B=B+C A
        {"C2", L::AddField2C, L::AddDecimalField2C},             // C=C+A A
        {"C3", L::AddField2D, L::AddDecimalField2D},             // D=D+C A
        {"C8", L::AddField2B, L::AddDecimalField2B},             // B=B+A A
        {"A60", L::AddField3A, L::AddDecimalField3A},            // A=A+B B
        {"A70", L::AddWideField3A, L::AddDecimalWholeField3A},   // A=A+B W: the carry is the 64 bits' wrap
        {"A40", L::AddWideField3A, L::Straight3},                // A=A+B S, which ends at nibble 15 too
        {"A20", L::AddField3A, L::AddDecimalField3A},            // A=A+B XS
        {"E6", L::IncrementField2C, L::IncrementDecimalField2C}, // C=C+1 A
        {"B76", L::IncrementWideField3C, L::IncrementDecimalWholeField3C}, // C=C+1 W
        {"CE", L::DecrementField2C, L::DecrementDecimalField2C}, // C=C-1 A
        {"A7F", L::DecrementField3D, L::DecrementDecimalWholeField3D}, // D=D-1 W
        {"E0", L::SubtractField2A, L::SubtractDecimalField2A},   // A=A-B A
        {"E8", L::SubtractField2B, L::SubtractDecimalField2B},   // B=B-A A
        {"B71", L::SubtractField3B, L::SubtractDecimalWholeField3B}, // B=B-C W
        {"EC", L::SubtractFromField2A, L::SubtractFromDecimalField2A}, // A=B-A A
        {"B3D", L::SubtractFromField3B, L::SubtractFromDecimalField3B}, // B=C-B X
        {"F8", L::NegateField2A, L::NegateDecimalField2A},       // A=-A A
        {"BF9", L::NegateField3B, L::NegateDecimalWholeField3B}, // B=-B W
        {"BDA", L::NegateField3C, L::Straight3},                 // C=-C M: beyond nibble 7
        {"FF", L::ComplementField2D, L::ComplementDecimalField2D}, // D=-D-1 A
        {"BEC", L::ComplementField3A, L::ComplementDecimalField3A}, // A=-A-1 B
        {"D0", L::ClearField2A, L::ClearField2Entry},            // A=0 A
        {"D5", L::CopyField2B, L::CopyField2Entry},              // B=C A
        {"D9", L::CopyField2C, L::CopyField2Entry},              // C=B A
        {"DF", L::ExchangeField2D, L::ExchangeField2Entry},      // DCEX A
        {"AAC", L::ExchangeField3A, L::ExchangeField3Entry},     // ABEX XS
        {"ACC", L::ExchangeField3A, L::Straight3},               // ABEX S: beyond nibble 7
        {"AFC", L::ExchangeField3A, L::Straight3},               // ABEX W: the moves take no two words
        {"A00", L::Straight3, L::Straight3},                     // A=A+B P: its place follows P
        {"A10", L::Straight3, L::Straight3},                     // A=A+B WP
        {"A9C", L::Straight3, L::Straight3},                     // ABEX WP
        {"BA0", L::ClearField3A, L::ClearField3Entry},           // ASL XS: one nibble shifted out clears it
        {"BC0", L::ClearField3A, L::Straight3},                  // ASL S
        {"B80", L::Straight3, L::Straight3},                     // ASL P
        {"F4", L::Straight2, L::Straight2},                      // ASR A
    });
}

// An exchange with a register that its target is not paired with cannot
// take the target's label, whose partner is a constant.
TEST(ThreadedLabels, AnExchangeWithAnotherPartnerTakesTheEntrysRegisters)
{
    korvane::InstructionShape shape = korvane::DescribeInstruction(Bytes("DF"), false); // DCEX
    ASSERT_EQ(NameOf(korvane::LabelFor(shape)), NameOf(L::ExchangeField2D));
    shape.What.Source = korvane::Reg::A;
    EXPECT_EQ(NameOf(korvane::LabelFor(shape)), NameOf(L::ExchangeField2Entry));
}

// 14x and 15xy by the nibbles they move from nibble 0, then A or C and D0
// or D1; the rest, and decimal mode, go through the handler as memory
// accesses.
TEST(ThreadedLabels, TransfersTakeTheLabelOfTheirNibblesRegisterAndPointer)
{
    ExpectLabels({
        {"142", L::Read5ShortA0, L::Memory},  // A=DAT0 A
        {"140", L::Write5ShortA0, L::Memory}, // DAT0=A A
        {"14F", L::Read2ShortC1, L::Memory},  // C=DAT1 B
        {"1527", L::Read16A0, L::Memory},     // A=DAT0 W
        {"1526", L::Read2A0, L::Memory},      // A=DAT0 B
        {"152F", L::Read5A0, L::Memory},      // A=DAT0 A
        {"15D7", L::Write8C1, L::Memory},     // DAT1=C 8
        {"15C4", L::Write5C0, L::Memory},     // DAT0=C 5
        {"15FF", L::Read16C1, L::Memory},     // C=DAT1 16
        {"1523", L::Memory, L::Memory},       // A=DAT0 X: three nibbles
        {"1522", L::Memory, L::Memory},       // A=DAT0 XS: not from nibble 0
        {"15A2", L::Memory, L::Memory},       // A=DAT0 3
        {"1520", L::Memory, L::Memory},       // A=DAT0 P
    });
}

// The work of one length takes its label, LC and the pointer loads by their
// length.
TEST(ThreadedLabels, PointerStatusAndLoadWorkByLength)
{
    ExpectLabels({
        {"163", L::StepD0, L::StepD0},                   // D0=D0+ 4
        {"1C0", L::StepD1, L::StepD1},                   // D1=D1- 1
        {"19AB", L::LoadPointer4D0, L::LoadPointer4D0},  // D0=(2)
        {"1E1234", L::LoadPointer6D1, L::LoadPointer6D1}, // D1=(4)
        {"1B12345", L::LoadPointer7D0, L::LoadPointer7D0}, // D0=(5)
        {"25", L::SetP, L::SetP},                        // P= 5
        {"04", L::StayInMode, L::SwitchToHex},           // SETHEX: a page's entries run in its mode
        {"05", L::SwitchToDecimal, L::StayInMode},       // SETDEC
        {"853", L::SetStatus, L::SetStatus},             // ST=1 3
        {"84F", L::ClearStatus, L::ClearStatus},         // ST=0 15
        {"309", L::LoadC3, L::Operands},                 // LC with one nibble
        {"35123456", L::LoadC8, L::Operands},            // LC with six
        {"361234567", L::Operands, L::Operands},         // seven do not fit the eight bytes
        {"0C", L::Straight2, L::Straight2},              // P=P+1
    });
}

// The jumps, calls and returns; GOC, GONC and the tests with GOYES, but
// their returns (offset 00), which the handlers do.
TEST(ThreadedLabels, JumpsReturnsAndTestsWithGoyesTakeTheirOwnLabels)
{
    ExpectLabels({
        {"412", L::BranchOnCarry, L::BranchOnCarry},        // GOC
        {"400", L::Transfer, L::Transfer},                  // RTNC
        {"5FF", L::BranchOnNoCarry, L::BranchOnNoCarry},    // GONC
        {"6123", L::Goto, L::Goto},                         // GOTO
        {"8C1234", L::Goto, L::Goto},                       // GOLONG
        {"8D12345", L::GoVeryLong, L::GoVeryLong},          // GOVLNG
        {"7123", L::Gosub, L::Gosub},                       // GOSUB
        {"8E1234", L::Gosub, L::Gosub},                     // GOSUBL
        {"8F12345", L::GosubVeryLong, L::GosubVeryLong},    // GOSBVL
        {"00", L::ReturnSetXM, L::ReturnSetXM},             // RTNSXM
        {"01", L::ReturnPlain, L::ReturnPlain},             // RTN
        {"02", L::ReturnSetCarry, L::ReturnSetCarry},       // RTNSC
        {"03", L::ReturnClearCarry, L::ReturnClearCarry},   // RTNCC
        {"0F", L::Reference, L::Reference},                 // RTI
        {"808C", L::JumpThroughA, L::Transfer},             // PC=(A)
        {"808E", L::JumpThroughC, L::Transfer},             // PC=(C)
        {"8A012", L::TestFieldsEqual, L::TestFieldsEqual},  // ?A=B A GOYES
        {"8A000", L::Transfer, L::Transfer},                // ?A=B A RTNYES
        {"8A412", L::TestFieldsDiffer, L::TestFieldsDiffer}, // ?A#B A
        {"8A812", L::TestFieldZero, L::TestFieldZero},      // ?A=0 A
        {"8AE12", L::TestFieldNonZero, L::TestFieldNonZero}, // ?C#0 A
        {"97412", L::TestFieldsDiffer, L::Transfer},        // ?A#B W: beyond nibble 7 in decimal mode
        {"90012", L::Transfer, L::Transfer},                // ?A=B P
        {"8B012", L::Transfer, L::Transfer},                // ?A>B A
        {"86312", L::TestStatusClear, L::TestStatusClear},  // ?ST=0 3
        {"87312", L::TestStatusSet, L::TestStatusSet},      // ?ST=1 3
        {"88512", L::TestPointerDiffers, L::TestPointerDiffers}, // ?P# 5
        {"89512", L::TestPointerEqual, L::TestPointerEqual}, // ?P= 5
        {"83112", L::TestHstClear, L::TestHstClear},        // ?HST=0 1
    });
}

// Past the stubs to their leaves, which the cache calls directly as their
// own flow says; the selectors that name no instruction, the instructions
// that scan the keyboard or change the memory map, and a tagged first
// nibble go to the reference path.
TEST(ThreadedLabels, StubsLeadToTheirLeavesFlow)
{
    ExpectLabels({
        {"818F00", L::Straight6, L::Straight6},  // A=A+1 A
        {"818F40", L::Reference, L::Reference},  // 818f4: no instruction
        {"819F0", L::Straight5, L::Straight5},   // ASRB.A
        {"81AF00", L::Straight6, L::Straight6},  // R0=A.A
        {"81AF30", L::Reference, L::Reference},  // 81Af3: no instruction
        {"80810", L::Reference, L::Reference},   // RSI
        {"80811", L::Reference, L::Reference},   // 8081n but 0: no instruction
        {"80823", L::Operands, L::Operands},     // LA with four nibbles
        {"80840", L::Straight5, L::Straight5},   // ABIT=0 0
        {"8086012", L::Transfer, L::Transfer},   // ?ABIT=0 0
        {"80C5", L::Straight4, L::Straight4},    // C=P 5
        {"81B2", L::Transfer, L::Transfer},      // PC=A
        {"81B8", L::Straight4, L::Straight4},    // C.W=C.W*A.W
        {"81B0", L::Reference, L::Reference},    // 81B0: no instruction
        {"0E80", L::Straight4, L::Straight4},    // A=A&B A
        {"800", L::Straight3, L::Straight3},     // OUT=CS
        {"802", L::Reference, L::Reference},     // A=IN
        {"805", L::Reference, L::Reference},     // CONFIG
        {"807", L::Reference, L::Reference},     // SHUTDN
        {"810", L::Straight3, L::Straight3},     // ASLC
        {"102", L::Straight3, L::Straight3},     // R2=A
        {"130", L::Straight3, L::Straight3},     // D0=A
        {"06", L::Transfer, L::Transfer},        // RSTK=C
    });
    const uint64_t tagged = Bytes("C0") | korvane::BreakpointTag;
    EXPECT_EQ(NameOf(korvane::LabelFor(korvane::DescribeInstruction(tagged, false))), NameOf(L::Reference));
}

// A label that serves one length serves only that one: work of another
// length has its handler called, which counts whatever the description says.
TEST(ThreadedLabels, WorkOfAnotherLengthThanItsLabelsHasItsHandlerCalled)
{
    korvane::InstructionShape shape = korvane::DescribeInstruction(Bytes("25"), false); // P= 5
    ASSERT_EQ(NameOf(korvane::LabelFor(shape)), NameOf(L::SetP));
    shape.What.Length = 3;
    EXPECT_EQ(NameOf(korvane::LabelFor(shape)), NameOf(L::Straight3));
    shape = korvane::DescribeInstruction(Bytes("86312"), false); // ?ST=0 3
    shape.What.Length = 6;
    EXPECT_EQ(NameOf(korvane::LabelFor(shape)), NameOf(L::Transfer));
}

// Every label runs some instruction: over every first five nibbles in both
// modes, each is chosen at least once, so that the list of labels, the
// loop's and the choice agree.
TEST(ThreadedLabels, EveryLabelIsChosenForSomeInstruction)
{
    std::set<size_t> chosen;
    for (const bool decimal : {false, true}) {
        for (uint32_t n = 0; n < 1u << 20; ++n) {
            uint64_t bytes = 0x0101010000000000ull; // non-zero offsets past nibble 4
            for (unsigned k = 0; k < 5; ++k)
                bytes |= uint64_t{(n >> (4 * k)) & 15} << (8 * k);
            chosen.insert(static_cast<size_t>(korvane::LabelFor(korvane::DescribeInstruction(bytes, decimal))));
        }
    }
    std::string missing;
    for (size_t index = 0; index < LabelNames().size(); ++index) {
        if (!chosen.count(index))
            missing += " " + LabelNames()[index];
    }
    EXPECT_EQ(missing, "");
    EXPECT_EQ(chosen.size(), LabelNames().size());
}

} // namespace
