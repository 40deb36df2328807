// Every way the code cache can fall out of step with memory, each as a
// program whose result differs when it does: an instruction written over
// after it was decoded, a memory-map change, a mode switch followed by code
// decoded in the other mode, a handler that changes the map or the mode
// under the loop; and the pool of decoded pages once it is full. The
// programs run on both paths, so that the values written out by hand are
// the reference's too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/processor/cpu_state.h"
#include "tests/support/both_paths.h"
#include "tests/support/machine.h"

using korvane::Cpu;
using test::Program;
using test::SetValue;
using test::Value;

namespace {

constexpr uint32_t RamBase = 0x80000, RamNibbles = 0x1000;
// HP 49G: the bank switcher in page 0x7E; bits 5-6 of its address pick the
// low bank, bits 1-4 the high. The high window shows its bank from 0x40000.
constexpr uint32_t SwitcherPage = 0x7E000, BankNibbles = 0x40000;

uint32_t Switcher(uint32_t low, uint32_t high)
{
    return SwitcherPage | low << 5 | high << 1;
}

std::string Hex(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

const char* ModeName(bool decimal)
{
    return decimal ? "decimal" : "hexadecimal";
}

void EnterMode(bool decimal)
{
    if (decimal)
        korvane::SwitchToDecimal();
    else
        korvane::SwitchToHex();
}

Program& SetMode(Program& p, bool decimal)
{
    return decimal ? p.setdec() : p.sethex();
}

struct CacheCoherence : test::BothPaths {
    ~CacheCoherence() override
    {
        KVSetMemoryModule(KV_MODULE_RAM, nullptr, 0);
        KVConfigure(KV_CONFIG_HP49, 0);
    }

    // RAM over RamBase, the I/O window out of its way.
    void useRam()
    {
        KVSetMemoryModule(KV_MODULE_RAM, Ram.data(), RamNibbles - 1);
        for (uint32_t value : {0x30000u, 0xFF000u, RamBase})
            KVMemoryConfig(value);
    }
    void placeInRam(const Program& program)
    {
        for (const Program::Placed& nibble : program.build())
            Ram[nibble.Address - RamBase] = nibble.Byte;
    }

    // The HP 49G banks, the I/O window at 0x00100 and the switcher in 0x7E.
    void useBanks()
    {
        KVConfigure(KV_CONFIG_HP49, 1);
        KVMemoryReset();
        for (uint32_t value : {0x00100u, 0xFF000u, 0x7F000u, 0xFF000u, SwitcherPage})
            KVMemoryConfig(value);
    }
    // The program where the high window shows it with the bank selected.
    void placeInHighBank(uint32_t bank, const Program& program)
    {
        for (const Program::Placed& nibble : program.build())
            M.Rom[bank * BankNibbles + (nibble.Address & (BankNibbles - 1))] = nibble.Byte;
    }

    // A routine, A=A+B A then RTN, called in one mode and entered again
    // right after the switch to the other: the routine follows the switch,
    // or a GOTO does that ran in the first mode too. From hexadecimal A=4
    // and B=3 make 7 and then 10 in decimal; from decimal A=8 and B=5 make
    // 13 and then 18 in hexadecimal. The switch may carry a breakpoint tag,
    // which with no breakpoint handler runs it through its handler.
    uint64_t reenter(bool fromDecimal, bool throughGoto, bool tagged)
    {
        Program p(0x02000);
        p.gosub(throughGoto ? "tail" : "body");
        if (tagged)
            p.breakpoint();
        SetMode(p, !fromDecimal);
        if (throughGoto)
            p.label("tail").goto_("body").op("20"); // P=0, never run
        p.label("body").op("C0").rtn();            // A=A+B A
        M.load(p);
        EnterMode(fromDecimal);
        SetValue(Cpu.A, fromDecimal ? 8 : 4);
        SetValue(Cpu.B, fromDecimal ? 5 : 3);
        M.step(throughGoto ? 7 : 5);
        return Value(Cpu.A);
    }

    test::Machine M;
    std::vector<uint8_t> Ram = test::NibbleBuffer(RamNibbles);
};

// A load's operand nibbles written after it ran, one at a time, by the
// program between two runs of the load in one run of the engine, or by the
// host between two runs: the loads that the loop does from their decoded
// operands (LC of up to six nibbles, the pointer loads) and those whose
// handler reads them. LC of six ends at the eighth nibble, the last that an
// entry keeps.
TEST_P(CacheCoherence, AWriteToAnyNibbleOfACachedInstructionIsSeen)
{
    useRam();
    enum class Into { A, C, D0 };
    const struct {
        const char* Name;
        const char* Prefix; // the opcode, before the operand
        unsigned Count;     // the operand's nibbles, low first
        Into Register;
    } loads[] = {
        {"LC 2", "31", 2, Into::C},      {"LC 5", "34", 5, Into::C},      {"LC 6", "35", 6, Into::C},
        {"LC 7", "36", 7, Into::C},      {"LC 16", "3F", 16, Into::C},    {"D0=(2)", "19", 2, Into::D0},
        {"D0=(4)", "1A", 4, Into::D0},   {"D0=(5)", "1B", 5, Into::D0},   {"LA 5", "80824", 5, Into::A},
        {"LA 16", "8082F", 16, Into::A},
    };
    constexpr uint64_t Operand = 0x123456789ABCDEF1ull; // no nibble is 0, the one written
    constexpr uint32_t Top = RamBase + 0x100, Scratch = RamBase + 0x800;
    int failures = 0;
    for (const auto& load : loads) {
        const uint64_t operand = load.Count == 16 ? Operand : Operand & ((uint64_t{1} << (4 * load.Count)) - 1);
        // The load; the second time past it, ?ST=1 0 ends the program.
        Program p(Top);
        p.label("top").op(load.Prefix).imm(operand, load.Count).op("870").goyes("done");
        p.op("850").op(load.Register == Into::A ? "15D0" : "1590").goto_("top"); // ST=1 0, DAT1=C 1 or DAT1=A 1
        p.label("done").goto_("done");
        const uint32_t at = Top + static_cast<uint32_t>(std::strlen(load.Prefix));
        for (unsigned k = 0; k < load.Count; ++k) {
            for (bool byHost : {false, true}) {
                std::fill(Ram.begin(), Ram.end(), uint8_t{0});
                placeInRam(p);
                std::memset(&Cpu, 0, sizeof Cpu);
                Cpu.PC = Top;
                Cpu.D1 = byHost ? Scratch : at + k;
                // Five instructions to the GOTO, then the load again and the test.
                if (byHost) {
                    M.step(5);
                    Ram[at + k - RamBase] = 0;
                    M.step(3);
                } else {
                    M.step(8);
                }
                const uint64_t want = operand & ~(uint64_t{15} << (4 * k));
                const uint64_t got = load.Register == Into::A   ? Value(Cpu.A)
                                     : load.Register == Into::C ? Value(Cpu.C)
                                                                : Cpu.D0;
                EXPECT_EQ(Hex(got), Hex(want)) << load.Name << ", nibble " << k << " of the operand written by "
                                               << (byHost ? "the host" : "the program");
                if (got != want && ++failures == 6)
                    return;
            }
        }
    }
}

// The same call before and after the high window's bank changes, in
// either mode, the change made in either mode: bank 1's routine loads 11,
// bank 2's 22.
TEST_P(CacheCoherence, AMapChangeReachesTheDecodedPagesOfBothModes)
{
    useBanks();
    placeInHighBank(1, Program(0x41000).lc(2, 0x11).rtn());
    placeInHighBank(2, Program(0x41000).lc(2, 0x22).rtn());
    for (bool callDecimal : {false, true}) {
        for (bool changeDecimal : {false, true}) {
            Program p(0x01000);
            SetMode(p, callDecimal).d1(Switcher(0, 1)).op("1590").gosbvl(0x41000).op("D5"); // DAT1=A 1, B=C A
            SetMode(p, changeDecimal).d1(Switcher(0, 2)).op("1590");
            SetMode(p, callDecimal).gosbvl(0x41000).label("end").goto_("end");
            M.load(p);
            M.step(14);
            EXPECT_EQ(Cpu.PC, p.at("end"));
            EXPECT_EQ(std::pair(Hex(Value(Cpu.B) & 0xFF), Hex(Value(Cpu.C) & 0xFF)), std::pair(Hex(0x11), Hex(0x22)))
                << "called in " << ModeName(callDecimal) << " mode, the bank changed in "
                << ModeName(changeDecimal) << " mode";
        }
    }
}

// Code run in one mode and entered again after the switch to the other
// takes the other's arithmetic.
TEST_P(CacheCoherence, CodeRunInOneModeTakesTheOthersArithmeticAfterTheSwitch)
{
    for (bool fromDecimal : {false, true}) {
        for (bool throughGoto : {false, true}) {
            EXPECT_EQ(Hex(reenter(fromDecimal, throughGoto, false)), Hex(fromDecimal ? 0x18 : 0x10))
                << "from " << ModeName(fromDecimal) << " mode" << (throughGoto ? ", through a GOTO" : "");
        }
    }
}

// An instruction run by its handler changes the map or the mode, and
// the next instruction, in the same page, was decoded before: it comes from
// the page that fetch shows now, in the mode now. The map: a write to the
// bank switcher selects bank 2 in place of bank 1 under the high window's
// code, which loads 11 in bank 1 and 22 in bank 2. The mode: a switch with
// a breakpoint tag, which the handlers run.
TEST_P(CacheCoherence, AfterAHandlerChangesTheMapOrTheModeTheNextInstructionFollows)
{
    useBanks();
    for (uint32_t bank : {1u, 2u}) {
        Program p(0x41000);
        p.label("top").op("1590").lc(2, bank == 1 ? 0x11 : 0x22); // DAT1=A 1
        p.op("171").op("D5").goto_("top");                          // D1=D1+2, B=C A
        placeInHighBank(bank, p);
    }
    for (bool decimal : {false, true}) {
        KVSetRegister(KV_REG_HIGH_BANK, 1);
        EnterMode(decimal);
        Cpu.PC = 0x41000;
        Cpu.D1 = Switcher(0, 1);
        // The loop once in bank 1, then the write that selects bank 2 and the load.
        M.step(7);
        EXPECT_EQ(std::pair(Hex(Value(Cpu.B) & 0xFF), Hex(Value(Cpu.C) & 0xFF)), std::pair(Hex(0x11), Hex(0x22)))
            << "the bank changed in " << ModeName(decimal) << " mode";
    }
    for (bool fromDecimal : {false, true}) {
        for (bool throughGoto : {false, true}) {
            EXPECT_EQ(Hex(reenter(fromDecimal, throughGoto, true)), Hex(fromDecimal ? 0x18 : 0x10))
                << "from " << ModeName(fromDecimal) << " mode, the switch tagged"
                << (throughGoto ? ", through a GOTO" : "");
        }
    }
}

RUN_ON_BOTH_PATHS(CacheCoherence);

// Host pages lent one after another under one emulated page, many more
// than the pool holds: once no page is left, each page taken afresh is the
// one taken longest ago, so that the pages given repeat with the pool's
// length, and the pages given last are found again rather than taken.
TEST(DecodedPagePool, OnceFullItGivesThePageTakenLongestAgo)
{
    test::Machine m;
    constexpr unsigned Page = 0x10, Hosts = 600, HostPage = 4096;
    static std::vector<uint8_t> hosts(Hosts * HostPage + KV_BUFFER_SLACK);
    std::vector<const void*> given;
    for (unsigned i = 0; i < Hosts; ++i) {
        test::LendFetchPage(Page, &hosts[i * HostPage]);
        given.push_back(test::DecodedPageFor(Page));
    }
    size_t pool = 1;
    while (pool < Hosts && std::find(given.begin(), given.begin() + pool, given[pool]) == given.begin() + pool)
        ++pool;
    ASSERT_LT(pool, Hosts / 3u) << "no page given twice among the first " << Hosts / 3u;
    int failures = 0;
    for (size_t i = pool; i < Hosts; ++i) {
        EXPECT_EQ(given[i], given[i - pool]) << "host page " << i << ", the pool giving " << pool << " pages";
        if (given[i] != given[i - pool] && ++failures == 5)
            break;
    }
    for (size_t i = Hosts - pool; i < Hosts; ++i) {
        test::LendFetchPage(Page, &hosts[i * HostPage]);
        EXPECT_EQ(test::DecodedPageFor(Page), given[i]) << "host page " << i << " again";
    }
    KVMemoryReset();
}

} // namespace
