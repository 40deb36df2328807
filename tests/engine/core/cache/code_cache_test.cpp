// The code cache's runs of many instructions against the reference, one
// instruction at a time: the model tests run one instruction through each
// path, and here the threaded loop chains its entries, counts the cycles
// of a whole run in its own register and goes through its labels one after
// another, as a slice does.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"
#include "tests/support/cpu_account.h"
#include "tests/support/machine.h"

using korvane::Cpu;
using test::Path;
using test::Program;

namespace {

constexpr uint32_t RamBase = 0x80000, RamNibbles = 0x1000;
constexpr uint32_t List = 0x00400, Cells = 0x00500;
// Where each word of the inner loop starts.
constexpr uint32_t Step = 0x00200, Store = 0x00240, Decimal = 0x00280, Restart = 0x00300;

// The inner loop of threaded code: the next word's address from the list,
// and on to the code that the word's cell names.
Program& Next(Program& p)
{
    return p.op("142").op("164").op("808C"); // A=DAT0 A, D0=D0+5, PC=(A)
}

// A threaded program over a list of words: field arithmetic on fixed
// fields and on P's, transfers to RAM and back, a call and its return, a
// conditional branch, a switch to decimal mode and back, and the loop's
// PC=(A) between them.
void Place(test::Machine& m)
{
    Program main(0x00100);
    main.p(3).sethex().d0(List).d1(RamBase);
    m.load(Next(main));
    Program step(Step);
    step.op("E6").op("A71").op("A3F").op("E7").op("A12"); // C=C+1 A, B=B+C W, D=D-1 X, D=D+1 A, C=C+A WP
    step.op("D5").op("E1").op("A71");                     // B=C A, B=B-C A (no borrow), B=B+C W
    m.place(Next(step));
    Program store(Store);
    store.op("1557").op("15F4").op("17F").gosub("sub").op("0C"); // DAT1=C W, C=DAT1 5, D1=D1+16, P=P+1
    Next(store).label("sub").op("C1").rtn(); // B=B+C A
    m.place(store);
    Program decimal(Decimal);
    decimal.setdec().op("A71").op("A6E").op("C2").sethex(); // B=B+C W, C=C-1 B, C=C+A A
    m.place(Next(decimal));
    Program restart(Restart);
    restart.d0(List).op("CE").gonc("far").d1(RamBase).label("far").goto_("next").label("next"); // C=C-1 A
    m.place(Next(restart));
    Program list(List);
    for (uint32_t word : {0u, 1u, 0u, 2u, 1u, 0u, 3u})
        list.imm(Cells + 5 * word, 5);
    m.place(list);
    Program cells(Cells);
    for (uint32_t code : {Step, Store, Decimal, Restart})
        cells.imm(code, 5);
    m.place(cells);
}

struct Machine {
    Machine() : Ram(test::NibbleBuffer(RamNibbles))
    {
        KVSetMemoryModule(KV_MODULE_RAM, Ram.data(), RamNibbles - 1);
        for (uint32_t value : {0x30000u, 0xFF000u, RamBase}) // the I/O window out of the way, then RAM
            KVMemoryConfig(value);
        Place(M);
    }
    ~Machine() { KVSetMemoryModule(KV_MODULE_RAM, nullptr, 0); }

    std::vector<uint8_t> Ram;
    test::Machine M;
};

struct After {
    korvane::CpuState Cpu;
    uint32_t Crc;
    std::vector<uint8_t> Ram;
};

After RunFromTheStart(Path path, unsigned instructions)
{
    Machine machine;
    test::RunThrough(path, instructions);
    After after{Cpu, korvane::CrcRegister, machine.Ram};
    after.Cpu.FetchPointer = nullptr;
    return after;
}

// Runs of every length up to a few rounds of the list, and some longer:
// the code cache leaves what as many single steps leave, cycles included.
TEST(CodeCache, RunsOfEveryLengthLeaveWhatAsManyStepsLeave)
{
    std::vector<unsigned> lengths;
    for (unsigned n = 1; n <= 120; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {233, 377, 610, 987, 1597});
    int failures = 0;
    for (unsigned n : lengths) {
        const After want = RunFromTheStart(Path::Reference, n), got = RunFromTheStart(Path::CodeCache, n);
        ASSERT_TRUE(want.Cpu.PC >= 0x00100 && want.Cpu.PC < List) << n << " instructions: the program left its code";
        const bool same = std::memcmp(&got.Cpu, &want.Cpu, sizeof got.Cpu) == 0 && got.Crc == want.Crc;
        EXPECT_TRUE(same) << n << " instructions, got against want:\n" << test::CpuAccount(got.Cpu, want.Cpu);
        EXPECT_EQ(got.Ram, want.Ram) << n << " instructions";
        if ((!same || got.Ram != want.Ram) && ++failures == 5)
            return;
    }
}

int Traps;

// The one difference between the paths that tests meet: KVStep runs a
// tagged instruction as if untagged, the code cache stops at the
// breakpoint handler as a run does. It also shows that the second path is
// the run loop's.
TEST(CodeCache, StopsAtABreakpointTagWhereKVStepRunsOn)
{
    test::Machine m;
    KVSetBreakpointHandler([] { ++Traps; });
    for (Path path : {Path::Reference, Path::CodeCache}) {
        Traps = 0;
        m.load(Program(0x00200).breakpoint().op("0C")); // P=P+1
        korvane::SetP(0);
        test::RunThrough(path, 1);
        EXPECT_EQ(std::tuple(Traps, Cpu.P, Cpu.PC),
                  path == Path::Reference ? std::tuple(0, uint8_t{1}, 0x00202u) : std::tuple(1, uint8_t{0}, 0x00200u));
    }
    KVSetBreakpointHandler(nullptr);
}

} // namespace
