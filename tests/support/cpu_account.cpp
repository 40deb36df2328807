#include "tests/support/cpu_account.h"

#include <cstdio>

namespace test {

namespace {

using korvane::CpuState;
using korvane::NibbleRegister;

std::string Hex(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Nibble 15 first; a nibble byte outside 0-15, which no live byte holds,
// shows as its two hexadecimal digits in brackets.
std::string NibbleBytes(const NibbleRegister& r)
{
    std::string text;
    for (unsigned k = 16; k-- > 0;) {
        const bool nibble = r.Nibbles[k] < 16;
        text.append(nibble ? "" : "[").append(Hex(r.Nibbles[k], nibble ? 1 : 2)).append(nibble ? "" : "]");
    }
    return text;
}

std::string Packed(const NibbleRegister& r)
{
    return Hex(uint64_t{r.PackedHigh} << 32 | r.PackedLow, 16);
}

std::string ReturnStack(const CpuState& s)
{
    std::string text;
    for (unsigned i = 0; i < 8; ++i)
        text.append(i ? " " : "").append(i == s.RstkIndex ? ">" : "").append(Hex(s.RSTK[i], 5));
    return text;
}

class Account {
public:
    // A field shown whatever it holds.
    void line(std::string_view name, const std::string& got, const std::string& want)
    {
        Text += AccountLine(name, got, want);
    }
    // A field shown only where it differs.
    void lineIfDiffers(std::string_view name, const std::string& got, const std::string& want)
    {
        if (got != want)
            line(name, got, want);
    }
    std::string Text;
};

} // namespace

std::string AccountLine(std::string_view name, const std::string& got, const std::string& want)
{
    const bool differs = got != want;
    std::string text;
    text.append(differs ? "  * " : "    ").append(name).append(name.size() < 14 ? 14 - name.size() : 1, ' ');
    if (differs)
        text.append("got ").append(got).append(", want ").append(want);
    else
        text.append(got);
    return text += '\n';
}

std::string CpuAccount(const CpuState& got, const CpuState& want)
{
    Account a;
    const auto number = [](uint64_t value) { return std::to_string(value); };
    a.line("PC", Hex(got.PC, 5), Hex(want.PC, 5));
    a.line("mode", got.DecimalMode ? "decimal" : "hex", want.DecimalMode ? "decimal" : "hex");
    a.line("cycles", number(got.SliceCycles), number(want.SliceCycles));
    a.lineIfDiffers("total cycles", number(got.TotalCycles), number(want.TotalCycles));
    const NibbleRegister CpuState::*const working[4] = {&CpuState::A, &CpuState::B, &CpuState::C, &CpuState::D};
    for (unsigned r = 0; r < 4; ++r) {
        const NibbleRegister &g = got.*working[r], &w = want.*working[r];
        std::string name(1, "ABCD"[r]);
        a.line(name, got.DecimalMode ? NibbleBytes(g) : Packed(g), want.DecimalMode ? NibbleBytes(w) : Packed(w));
        a.lineIfDiffers(name.append(" (not live)"), got.DecimalMode ? Packed(g) : NibbleBytes(g),
                        want.DecimalMode ? Packed(w) : NibbleBytes(w));
    }
    a.line("D0", Hex(got.D0, 5), Hex(want.D0, 5));
    a.line("D1", Hex(got.D1, 5), Hex(want.D1, 5));
    a.line("P", Hex(got.P, 1), Hex(want.P, 1));
    a.lineIfDiffers("P shift", number(got.PShift), number(want.PShift));
    a.line("Carry", number(got.Carry), number(want.Carry));
    a.line("ST", Hex(got.ST, 4), Hex(want.ST, 4));
    a.line("HST", Hex(got.HST, 1), Hex(want.HST, 1));
    a.line("RSTK", ReturnStack(got), ReturnStack(want));
    a.lineIfDiffers("RSTK index", number(got.RstkIndex), number(want.RstkIndex));
    for (unsigned i = 0; i < 8; ++i)
        a.lineIfDiffers(std::string{'R', static_cast<char>('0' + i)}, Hex(uint64_t{got.R[i].High} << 32 | got.R[i].Low, 16),
                        Hex(uint64_t{want.R[i].High} << 32 | want.R[i].Low, 16));
    a.lineIfDiffers("OUT", Hex(got.OUT, 3), Hex(want.OUT, 3));
    a.lineIfDiffers("IN", Hex(got.IN, 4), Hex(want.IN, 4));
    a.lineIfDiffers("in service", number(got.InterruptService), number(want.InterruptService));
    a.lineIfDiffers("key interrupts", number(got.KeyInterruptsEnabled), number(want.KeyInterruptsEnabled));
    return a.Text;
}

} // namespace test
