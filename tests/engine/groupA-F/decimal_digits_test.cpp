// The decimal arithmetic that takes a whole field at once against the digit
// by digit arithmetic it stands in for. Every decimal add, subtract,
// increment, decrement and complement opcode, on every field, runs from the
// same processor three ways: digit by digit through the reference dispatch
// (SetEveryFieldByDigit), then as the engine runs it through the reference
// dispatch and through the code cache. All three must leave the same
// processor: registers, Carry, PC and cycles. The fields hold digits 0 to 9
// with long runs of 0 and 9, so that carries and borrows run far, and now
// and then a nibble above 9 in the field or beside it; the one-nibble fields
// take every pair of nibbles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/groupA-F/decimal_digits.h"
#include "tests/support/cpu_account.h"
#include "tests/support/machine.h"
#include "tests/support/program.h"

namespace {

using korvane::Cpu;
using korvane::CpuState;

constexpr uint32_t Origin = 0x00100;

// An opcode as its digits, and the field's code (8 for A) that decides its
// nibbles.
struct Arithmetic {
    std::string Digits;
    unsigned Field;
};

std::string Hex(unsigned value, unsigned digits)
{
    std::string text;
    for (unsigned k = digits; k-- > 0;)
        text += "0123456789ABCDEF"[(value >> (4 * k)) & 15];
    return text;
}

// Groups A and B with a of 0 to 7 (add, r=r+r, s=s+r, r=r-1; subtract,
// r=r+1, s=s-r, r=s-r), B with a of 8 to F and b of 8 to F (r=-r, r=-r-1),
// and their field-A forms C, E and F8 to FF.
std::vector<Arithmetic> EveryDecimalArithmetic()
{
    std::vector<Arithmetic> all;
    for (unsigned group : {0xAu, 0xBu})
        for (unsigned a = 0; a < 8; ++a)
            for (unsigned b = 0; b < 16; ++b)
                all.push_back({Hex(group << 8 | a << 4 | b, 3), a});
    for (unsigned a = 8; a < 16; ++a)
        for (unsigned b = 8; b < 16; ++b)
            all.push_back({Hex(0xB00 | a << 4 | b, 3), a - 8});
    for (unsigned b = 0; b < 16; ++b) {
        all.push_back({Hex(0xC0 | b, 2), 8});
        all.push_back({Hex(0xE0 | b, 2), 8});
        if (b >= 8)
            all.push_back({Hex(0xF0 | b, 2), 8});
    }
    return all;
}

// Lowest and highest nibble of the field by its code, at pointer p.
std::pair<unsigned, unsigned> Range(unsigned field, unsigned p)
{
    const unsigned bounds[8][2] = {{p, p}, {0, p}, {2, 2}, {0, 2}, {15, 15}, {3, 14}, {0, 1}, {0, 15}};
    return field >= 8 ? std::pair{0u, 4u} : std::pair{bounds[field][0], bounds[field][1]};
}

// Sixteen digits: mostly runs of 0 or 9 and single digits between.
uint64_t Digits(std::mt19937_64& rng)
{
    uint64_t value = 0;
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned pick = rng() % 8;
        const uint64_t digit = pick < 3 ? 9 : pick < 5 ? 0 : rng() % 10;
        value |= digit << (4 * k);
    }
    return value;
}

// A nibble above 9 at nibble k.
uint64_t WithNonDigit(uint64_t value, unsigned k, std::mt19937_64& rng)
{
    return (value & ~(uint64_t{15} << (4 * k))) | (10 + rng() % 6) << (4 * k);
}

void Load(const uint64_t (&registers)[4], unsigned p, uint8_t carry)
{
    korvane::SwitchToDecimal();
    korvane::NibbleRegister* const working[] = {&Cpu.A, &Cpu.B, &Cpu.C, &Cpu.D};
    for (unsigned r = 0; r < 4; ++r) {
        test::MarkNotLive(*working[r], true);
        korvane::WriteWord<true>(*working[r], registers[r]);
    }
    korvane::SetP(static_cast<uint8_t>(p));
    Cpu.Carry = carry;
    Cpu.PC = Origin;
    Cpu.SliceCycles = 0;
}

// The processor as the instruction leaves it on a path, every field
// whole or digit by digit.
CpuState RunOn(test::Machine& m, test::Path path, bool byDigit, const uint64_t (&registers)[4], unsigned p,
               uint8_t carry)
{
    Load(registers, p, carry);
    korvane::SetEveryFieldByDigit(byDigit);
    test::ActivePath = path;
    m.step();
    test::ActivePath = test::Path::Reference;
    korvane::SetEveryFieldByDigit(false);
    CpuState after = Cpu;
    after.FetchPointer = nullptr;
    return after;
}

class DecimalDigits : public testing::Test {
protected:
    void TearDown() override { korvane::SetEveryFieldByDigit(false); }

    // Runs the opcode on the registers all three ways; false after the
    // tenth mismatch, to end a sweep.
    bool Agree(const Arithmetic& op, const uint64_t (&registers)[4], unsigned p, uint8_t carry)
    {
        const CpuState byDigit = RunOn(M, test::Path::Reference, true, registers, p, carry);
        const CpuState whole = RunOn(M, test::Path::Reference, false, registers, p, carry);
        const CpuState cached = RunOn(M, test::Path::CodeCache, false, registers, p, carry);
        ++Runs;
        for (const auto& [path, got] : {std::pair{"reference", &whole}, std::pair{"code cache", &cached}}) {
            if (std::memcmp(got, &byDigit, sizeof byDigit) != 0) {
                ADD_FAILURE() << op.Digits << " P=" << p << " Carry=" << unsigned{carry} << " through the " << path
                              << ", got against digit by digit:\n"
                              << test::CpuAccount(*got, byDigit);
                return ++Failures < 10;
            }
        }
        return true;
    }

    // Whether every nibble of the field holds a digit in all four registers.
    static bool FieldOfDigits(const Arithmetic& op, const uint64_t (&registers)[4], unsigned p)
    {
        const auto [lo, hi] = Range(op.Field, p);
        for (const uint64_t value : registers)
            for (unsigned k = lo; k <= hi; ++k)
                if (((value >> (4 * k)) & 15) > 9)
                    return false;
        return true;
    }

    test::Machine M;
    int Runs = 0;
    int Failures = 0;
};

// The check that sends a field whole or digit by digit: a field passes when
// every nibble of it is 0 to 9 in both registers, whatever lies beside it,
// in a word of eight nibble bytes and in one of sixteen; and none passes
// while every field goes digit by digit, so that the comparisons below do
// compare two ways.
TEST_F(DecimalDigits, AFieldPassesWhenEveryNibbleOfItIsADigit)
{
    alignas(16) uint8_t x[16], y[16];
    // The field's bytes over sixteen, and where it ends by nibble 7 over
    // eight: both words must say the same, the registers either way round.
    const auto passes = [&x, &y](unsigned lo, unsigned hi) {
        korvane::DigitPair field{};
        for (unsigned k = lo; k <= hi; ++k)
            (k < 8 ? field.Low : field.High) |= uint64_t{0xFF} << (8 * (k % 8));
        const bool whole = korvane::AllDigits(field, x, y);
        EXPECT_EQ(korvane::AllDigits(field, y, x), whole);
        if (hi < 8) {
            EXPECT_EQ(korvane::AllDigits(field.Low, x, y), whole);
            EXPECT_EQ(korvane::AllDigits(field.Low, y, x), whole);
        }
        return whole;
    };
    for (const auto& [lo, hi] : {std::pair{0u, 4u}, std::pair{2u, 2u}, std::pair{3u, 14u}, std::pair{0u, 15u}}) {
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            for (const unsigned k : {lo, hi, hi + 1 < 16 ? hi + 1 : 0u}) {
                std::memset(x, 9, sizeof x);
                std::memset(y, 0, sizeof y);
                y[k] = static_cast<uint8_t>(nibble);
                const bool inField = k >= lo && k <= hi;
                EXPECT_EQ(passes(lo, hi), nibble <= 9 || !inField) << "nibble " << nibble << " at " << k;
                korvane::SetEveryFieldByDigit(true);
                EXPECT_FALSE(passes(lo, hi)) << "nibble " << nibble << " at " << k << ", every field digit by digit";
                korvane::SetEveryFieldByDigit(false);
            }
        }
    }
}

// Fields of every width on digits with carries and borrows running through
// them, at every P; a quarter of the cases with a nibble above 9 in the
// field or beside it. Both kinds of field must come up often.
TEST_F(DecimalDigits, EveryFieldOfEveryOpcodeAgreesWithDigitByDigit)
{
    std::mt19937_64 rng(34);
    int digitFields = 0, otherFields = 0;
    for (const Arithmetic& op : EveryDecimalArithmetic()) {
        test::Program code(Origin);
        code.op(op.Digits).op("000000");
        M.load(code);
        const bool followsP = op.Field == 0 || op.Field == 1;
        for (unsigned p = 0; p < 16; p += followsP ? 1 : 5) {
            for (int round = 0; round < 12; ++round) {
                uint64_t registers[4];
                for (uint64_t& value : registers)
                    value = Digits(rng);
                if (rng() % 4 == 0) {
                    const auto [lo, hi] = Range(op.Field, p);
                    const unsigned k = rng() % 2 ? lo + rng() % (hi - lo + 1) : rng() % 16;
                    uint64_t& value = registers[rng() % 4];
                    value = WithNonDigit(value, k, rng);
                }
                (FieldOfDigits(op, registers, p) ? digitFields : otherFields) += 1;
                if (!Agree(op, registers, p, static_cast<uint8_t>(rng() & 1)))
                    return;
            }
        }
    }
    EXPECT_GT(digitFields, 3 * otherFields);
    EXPECT_GT(otherFields, Runs / 10);
}

// The one-nibble fields (P at both ends and both sides of the word seam,
// XS, S) with every pair of nibbles in the two registers an opcode names and
// either carry before.
TEST_F(DecimalDigits, OneNibbleFieldsAgreeForEveryPairOfNibbles)
{
    std::mt19937_64 rng(3434);
    for (const Arithmetic& op : EveryDecimalArithmetic()) {
        if (op.Field != 0 && op.Field != 2 && op.Field != 4)
            continue;
        test::Program code(Origin);
        code.op(op.Digits).op("000000");
        M.load(code);
        for (const unsigned p : op.Field == 0 ? std::vector<unsigned>{0, 7, 8, 15} : std::vector<unsigned>{5}) {
            const unsigned k = Range(op.Field, p).first;
            for (unsigned pair = 0; pair < 256; ++pair) {
                // A, B and D take the pair's low, high and high nibble, C
                // the two's exclusive or: each register pair (A B, B C, C A,
                // D C) meets every pair of nibbles.
                const uint64_t low = pair & 15, high = pair >> 4;
                const uint64_t nibbles[4] = {low, high, low ^ high, high};
                uint64_t registers[4];
                for (unsigned r = 0; r < 4; ++r)
                    registers[r] = (Digits(rng) & ~(uint64_t{15} << (4 * k))) | nibbles[r] << (4 * k);
                for (const uint8_t carry : {0, 1})
                    if (!Agree(op, registers, p, carry))
                        return;
            }
        }
    }
}

} // namespace
