// The code cache against the reference dispatch. Each input sets up a
// machine (state, memory map, banks, flash, a program in RAM or ROM, both
// processor modes) and runs it twice from the same start: through the
// reference (one table load by the plain index, nibbles gathered and spread
// by shifts, the CRC by its table steps, every decimal field digit by digit)
// in a child process, and through the
// code cache's threaded loop as the run loop or KVExecuteRoutine drives it,
// in slices of lengths the input picks. The whole machine is recorded after
// every instruction of the first run and must match at the end of each
// slice of the second. Programs write over their own code through D0 and
// D1, select banks and send the flash commands, so stale fetch pages and
// stale decoded instructions show as a mismatch. The input may make the
// program's first instructions a routine that runs in the mode the machine
// starts in and is entered again right after the switch to the other, so
// that entries decoded for one mode meet the other. Between slices the host
// writes a nibble near PC or sets a breakpoint tag there, as a debugger does
// while the engine stands, and the reference sees the same write after the
// same instruction. The cache lives on from input to input, so that entries
// decoded for one machine meet the next.
//
// A mismatch is told on standard error before the trap: the processor
// register by register, the CRC, the banks and the flash, and the memory
// ranges that differ, from a second reference run to the same instruction
// (the first keeps only a digest of memory). The smoke run starts from the
// seed corpus in tests/fuzz/corpus/dispatch_fuzzer: short real programs
// (arithmetic loops, a threaded inner loop, self-modifying code, bank
// selection, flash commands, decimal mode, a routine run in both modes) in
// this target's input format.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/cache/shapes.h"
#include "engine/core/cache/threaded.h"
#include "engine/core/devices/interrupts.h"
#include "engine/core/execution/engine.h"
#include "engine/core/memory/banks.h"
#include "engine/core/memory/flash.h"
#include "engine/core/memory/io_window.h"
#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/groupA-F/decimal_digits.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/nibble_ranges.h"
#include "tests/support/cpu_account.h"

using namespace korvane;

namespace {

constexpr int Steps = 1500;
constexpr uint32_t SwitcherBase = 0x7E000;

struct Buffers {
    std::vector<uint8_t> Rom = std::vector<uint8_t>(KV_ROM_NIBBLES + KV_BUFFER_SLACK);
    std::vector<uint8_t> Ram = std::vector<uint8_t>(0x4000 + KV_BUFFER_SLACK);
    std::vector<uint8_t> Port1 = std::vector<uint8_t>(0x4000 + KV_BUFFER_SLACK);
    std::vector<uint8_t> Port2 = std::vector<uint8_t>(0x1000 + KV_BUFFER_SLACK);
    uint32_t RamNibbles = 0, Port1Nibbles = 0;
};

// What one instruction leaves: every register, the cycles and the return
// stack (the CPU record but for the host pointer of the fetch), the CRC, the
// banks, the flash, and a digest of RAM and the ports.
struct Record {
    CpuState Cpu;
    uint32_t Crc, LowBank, HighBank, FlashState, FlashStatus;
    uint64_t Memory;

    bool operator==(const Record& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

// A digest of the first nibbles of a buffer, eight bytes a step. It is no
// part of the engine: left out of coverage and the sanitizers' checks, which
// would otherwise cost most of the run.
#if defined(__clang__)
__attribute__((no_sanitize("coverage", "address", "undefined"), noinline))
#endif
uint64_t Digest(const std::vector<uint8_t>& buffer, size_t nibbles, uint64_t hash)
{
    for (size_t at = 0; at < nibbles; at += 8) {
        uint64_t word;
        std::memcpy(&word, buffer.data() + at, sizeof word);
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    return hash;
}

Record Take(const Buffers& b)
{
    Record r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r.Cpu, &korvane::Cpu, sizeof r.Cpu);
    r.Cpu.FetchPointer = nullptr;
    // The form of a working register that is not live holds what it last held.
    for (NibbleRegister* reg : {&r.Cpu.A, &r.Cpu.B, &r.Cpu.C, &r.Cpu.D}) {
        if (r.Cpu.DecimalMode)
            reg->PackedLow = reg->PackedHigh = 0;
        else
            std::memset(reg->Nibbles, 0, sizeof reg->Nibbles);
    }
    r.Crc = CrcRegister;
    r.LowBank = LowBank;
    r.HighBank = HighBank;
    r.FlashState = Flash.State;
    r.FlashStatus = Flash.Status;
    r.Memory = Digest(b.Port2, 0x1000, Digest(b.Port1, b.Port1Nibbles, Digest(b.Ram, b.RamNibbles, 1)));
    return r;
}

// The program as a routine of its first count instructions, run in the mode
// the machine starts in and then in the other: GOSUB to the routine, which
// follows the switch to the other mode, so that the return falls through
// the switch into the routine again; RTN after it, then the rest of the
// program. The instructions' lengths are those the opcode map describes;
// the routine ends early at one it gives no length.
std::vector<uint8_t> RunInBothModes(const uint8_t (&program)[48], bool decimal, unsigned count)
{
    std::vector<uint8_t> code = {7, 2, 0, 0, 0, static_cast<uint8_t>(decimal ? 4 : 5)}; // GOSUB +2, SETHEX or SETDEC
    size_t end = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t nibbles[8] = {};
        std::memcpy(nibbles, program + end, std::min(sizeof nibbles, sizeof program - end));
        uint64_t bytes;
        std::memcpy(&bytes, nibbles, sizeof bytes);
        const unsigned length = DescribeInstruction(bytes & 0x0F0F0F0F0F0F0F0Full, decimal).What.Length;
        if (length == 0 || end + length > sizeof program)
            break;
        end += length;
    }
    code.insert(code.end(), program, program + end);
    code.insert(code.end(), {0, 1}); // RTN
    code.insert(code.end(), program + end, program + sizeof program);
    return code;
}

// The same machine from the same input, every time.
void SetUp(fuzz::Input in, Buffers& b, const uint8_t* baseline, uint32_t baselineSize)
{
    std::memset(b.Rom.data(), 0, b.Rom.size());
    std::memset(b.Port1.data(), 0, b.Port1.size());
    std::memset(b.Port2.data(), 0, b.Port2.size());
    // The saved state leaves out what runs between slices (the slice's
    // cycles, where the return stack's ring stands): the record starts blank.
    KVRestoreState(baseline, baselineSize);
    SwitchToHex();
    korvane::Cpu = CpuState{};
    CrcRegister = 0;
    PendingInterrupts.store(0, std::memory_order_relaxed);
    Flash = FlashChip{};
    SetFlashWriteEnable(false);
    IoRegisterShadow[0x2D] = 0;
    // PC and the first instructions there come first, so that short inputs
    // run a program of their own on any page; the rest fills memory as the
    // step fuzzer's input does.
    const uint32_t pc = in.byte() | in.byte() << 8 | (in.byte() & 15u) << 16;
    uint8_t program[48];
    for (uint8_t& nibble : program)
        nibble = in.byte() & 0x1F;
    const bool hp49 = in.byte() & 1;
    KVConfigure(KV_CONFIG_HP49, hp49);
    KVSetMemoryModule(KV_MODULE_ROM, b.Rom.data(), KV_ROM_NIBBLES - 1);
    const uint32_t ramMask = (0x1000u << (in.byte() % 3)) - 1;
    b.RamNibbles = ramMask + 1;
    b.Port1Nibbles = 0x1000u << (in.byte() % 3);
    KVSetMemoryModule(KV_MODULE_RAM, b.Ram.data(), ramMask);
    KVSetMemoryModule(KV_MODULE_PORT1, b.Port1.data(), b.Port1Nibbles - 1);
    KVSetMemoryModule(KV_MODULE_PORT2, in.byte() & 1 ? b.Port2.data() : nullptr, 0xFFF);
    KVMemoryReset();
    // Either a chain that maps the bank switcher in page 0x7E, or random values.
    if (in.byte() & 1) {
        for (uint32_t v : {0x00100u, 0xF0000u, 0x80000u, 0xFF000u, SwitcherBase, 0xFF000u, 0x7D000u, 0xC0000u,
                           0xC0000u})
            KVMemoryConfig(v);
    } else {
        for (int i = in.byte() % 12; i > 0; --i)
            KVMemoryConfig(in.u32() & 0xFFFFF);
    }
    if (in.byte() & 1)
        KVMemoryUncnfg(in.u32() & 0xFFFFF);
    if (hp49 && (in.byte() & 1))
        SetFlashWriteEnable(true);
    // Every other register from a generator the input seeds: four bytes
    // rather than seventy, so that short inputs reach the program too.
    KVSetRegister(KV_REG_PC, pc);
    uint64_t seed = in.u32() | 1ull << 40;
    for (uint32_t index = KV_REG_PC + 1; index < 72; ++index) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        KVSetRegister(index, static_cast<uint32_t>(seed >> 16));
    }
    // Pointers near the code, at the bank switcher or at port 2 (where the
    // flash takes its commands while mapped), more often than chance.
    const uint8_t aim = in.byte();
    const uint32_t near = in.byte();
    if (aim & 1)
        KVSetRegister(KV_REG_D0, KVGetRegister(KV_REG_PC) + near);
    if (aim & 2)
        KVSetRegister(KV_REG_D1, SwitcherBase | (near & 0x7F));
    if (aim & 4)
        KVSetRegister(aim & 8 ? KV_REG_D1 : KV_REG_D0, 0xC0000 | near);
    // Bit 0: decimal mode; bit 1: the program runs in both modes, its
    // routine as long as bits 2 to 4 say.
    const uint8_t mode = in.byte();
    if (mode & 1)
        SwitchToDecimal();
    else
        SwitchToHex();
    fuzz::FillMemory(in, b.Rom, b.Ram, ramMask);
    uint32_t module = 0;
    const size_t start = KVTranslateAddress(pc, &module);
    std::vector<uint8_t>& memory = module == KV_MODULE_RAM ? b.Ram : b.Rom;
    const size_t end = module == KV_MODULE_RAM ? b.RamNibbles : KV_ROM_NIBBLES;
    const std::vector<uint8_t> code = mode & 2 ? RunInBothModes(program, (mode & 1) != 0, 1u + (mode >> 2 & 7))
                                               : std::vector<uint8_t>(program, program + sizeof program);
    for (size_t k = 0; k < code.size() && start + k < end; ++k)
        memory[start + k] = code[k];
}

// The input, and past its end bytes of a generator that it seeds: even the
// short inputs that a fuzzing run starts with set up whole machines and run
// programs of their own.
std::vector<uint8_t> Extended(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (const uint8_t byte : bytes)
        state = (state ^ byte) * 0x100000001B3ull;
    while (bytes.size() < 1024) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.push_back(static_cast<uint8_t>(state >> 56));
    }
    return bytes;
}

// The host's clock, which the engine's service register 0x2D puts in C on a
// write of 14, is no part of the machine: the runs are compared up to the
// instruction that reads it. The register keeps what was last written, and
// SetUp clears it, so the first 14 seen is the first read.
bool ReadHostClock()
{
    return IoRegisterShadow[0x2D] == 14;
}

// What the host does between two slices of the cached run: after instruction
// Step, write Nibble at PC + Offset (a breakpoint tag with it, or alone).
struct HostWrite {
    int Step;
    uint32_t Offset;
    uint8_t Nibble;
    bool TagOnly;
};

// The slices of the cached run, and the host's writes between them: picked
// by a generator the input seeds, so that the reference, in its own
// process, makes the same writes after the same instructions.
struct Schedule {
    // As KVExecuteRoutine runs them (no request decided, the return to the
    // routine's sentinel ends the run), or as the execution thread does.
    bool Routine = false;
    std::vector<int> Ends; // the instruction after which each slice ends
    std::vector<HostWrite> Writes;
};

Schedule MakeSchedule(const std::vector<uint8_t>& input)
{
    uint64_t state = 0xD1B54A32D192ED03ull;
    for (const uint8_t byte : input)
        state = (state ^ byte) * 0x100000001B3ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    Schedule schedule;
    schedule.Routine = (next() & 3) == 0;
    for (int step = 0; step < Steps;) {
        // Mostly short slices, so that a mismatch is found near its cause,
        // now and then a long one that chains many entries.
        const uint64_t r = next();
        const int length = 1 + static_cast<int>(r % 8 == 0 ? (r >> 8) % 400 : (r >> 8) % 12);
        step = std::min(step + length, Steps);
        schedule.Ends.push_back(step - 1);
        if (r % 5 == 0) {
            const uint64_t w = next();
            schedule.Writes.push_back({step - 1, static_cast<uint32_t>(w % 24), static_cast<uint8_t>((w >> 8) & 15),
                                       ((w >> 12) & 3) == 0});
        }
    }
    return schedule;
}

// A host write into the lent buffer behind an address, where one answers.
void WriteAsHost(Buffers& b, uint32_t address, uint8_t nibble, bool tagOnly)
{
    uint32_t module = 0;
    const size_t offset = KVTranslateAddress(address & 0xFFFFF, &module);
    std::vector<uint8_t>* buffer = module == KV_MODULE_ROM     ? &b.Rom
                                   : module == KV_MODULE_RAM   ? &b.Ram
                                   : module == KV_MODULE_PORT1 ? &b.Port1
                                   : module == KV_MODULE_PORT2 ? &b.Port2
                                                               : nullptr;
    if (!buffer || offset + KV_BUFFER_SLACK >= buffer->size())
        return;
    uint8_t& at = (*buffer)[offset];
    at = tagOnly ? static_cast<uint8_t>(at | 0x10) : nibble;
}

void ApplyWrites(Buffers& b, const Schedule& schedule, int step)
{
    for (const HostWrite& w : schedule.Writes)
        if (w.Step == step)
            WriteAsHost(b, korvane::Cpu.PC + w.Offset, w.Nibble, w.TagOnly);
}

// What the reference run leaves for the cached one: shared with the child
// process that makes it.
struct Expected {
    int Count;
    uint64_t Rom;
    Record Records[Steps];
};

// Each instruction through the reference dispatch, as the run loop takes it
// when tracing (a pending request decided after it) or as a routine runs;
// up to the instruction stopAfter, before the host's writes after it, where
// a mismatch is looked into.
void RunReference(Expected& expected, Buffers& b, const Schedule& schedule, int stopAfter = Steps)
{
    expected.Count = Steps;
    for (int step = 0; step < Steps; ++step) {
        ExecuteInstruction();
        if (!schedule.Routine && InterruptPending())
            DecideInterrupts();
        expected.Records[step] = Take(b);
        if (step == stopAfter)
            return;
        if (ReadHostClock()) {
            expected.Count = step;
            break;
        }
        if (schedule.Routine && korvane::Cpu.PC == StartSentinel) {
            expected.Count = step + 1;
            break;
        }
        ApplyWrites(b, schedule, step);
    }
    // The flash writes reach the ROM; it is compared once, at the end.
    expected.Rom = Digest(b.Rom, KV_ROM_NIBBLES, 1);
}

// One input's machine and schedule: what a mismatch needs to set the
// machine up again.
struct Case {
    const std::vector<uint8_t>& Input;
    const Schedule& Plan;
    Buffers& B;
    const uint8_t* Baseline;
    uint32_t BaselineSize;
};

// Each reference run is made in a child process forked right after SetUp,
// so that nothing one run changes (the serial port, the display, the
// timers) reaches the other; its results come back through shared memory.
template <typename Run>
void InChild(Run run)
{
    const pid_t child = fork();
    if (child == 0) {
        HostHasBmi2 = false;
        HostHasPclmul = false;
        SetEveryFieldByDigit(true);
        run();
        _exit(0);
    }
    // The fuzzer's own timer signals interrupt the wait; it goes on.
    int status = 0;
    pid_t waited = -1;
    do
        waited = child > 0 ? waitpid(child, &status, 0) : -1;
    while (waited < 0 && errno == EINTR);
    fuzz::Check(waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --- What differed --------------------------------------------------------

void PrintRecords(const Record& got, const Record& want)
{
    std::fputs(test::CpuAccount(got.Cpu, want.Cpu).c_str(), stderr);
    const auto line = [](const char* name, uint32_t g, uint32_t w) {
        char hex[2][12];
        std::snprintf(hex[0], sizeof hex[0], "%X", g);
        std::snprintf(hex[1], sizeof hex[1], "%X", w);
        std::fputs(test::AccountLine(name, hex[0], hex[1]).c_str(), stderr);
    };
    line("CRC", got.Crc, want.Crc);
    line("low bank", got.LowBank, want.LowBank);
    line("high bank", got.HighBank, want.HighBank);
    line("flash state", got.FlashState, want.FlashState);
    line("flash status", got.FlashStatus, want.FlashStatus);
}

// The cached run's memory beside a second reference run's, stopped after
// the instruction step (or at its end, past the host's last writes, for
// Steps), module by module. The machine is set up again from the input; the
// child leaves its buffers in a shared mapping.
void PrintMemoryRanges(const Case& c, int step)
{
    const Buffers got = c.B;
    const size_t total = got.Rom.size() + got.Ram.size() + got.Port1.size() + got.Port2.size();
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    uint8_t* const rom = static_cast<uint8_t*>(mapped);
    uint8_t* const ram = rom + got.Rom.size();
    uint8_t* const port1 = ram + got.Ram.size();
    uint8_t* const port2 = port1 + got.Port1.size();
    const auto scratch = std::make_unique<Expected>();
    SetUp(fuzz::Input{c.Input.data(), c.Input.size()}, c.B, c.Baseline, c.BaselineSize);
    InChild([&] {
        RunReference(*scratch, c.B, c.Plan, step);
        std::memcpy(rom, c.B.Rom.data(), got.Rom.size());
        std::memcpy(ram, c.B.Ram.data(), got.Ram.size());
        std::memcpy(port1, c.B.Port1.data(), got.Port1.size());
        std::memcpy(port2, c.B.Port2.data(), got.Port2.size());
    });
    if (step < Steps)
        std::fprintf(stderr, "  memory (module offsets), the reference run again to instruction %d:\n", step);
    else
        std::fprintf(stderr, "  memory (module offsets), the reference run again to its end:\n");
    const int ranges = fuzz::PrintNibbleRanges("ROM", got.Rom.data(), rom, KV_ROM_NIBBLES) +
                       fuzz::PrintNibbleRanges("RAM", got.Ram.data(), ram, got.RamNibbles) +
                       fuzz::PrintNibbleRanges("port 1", got.Port1.data(), port1, got.Port1Nibbles) +
                       fuzz::PrintNibbleRanges("port 2", got.Port2.data(), port2, 0x1000);
    if (ranges == 0)
        std::fprintf(stderr, "  no nibble differs\n");
    munmap(mapped, total);
}

// Tells what differed after instruction step, the reference's record there
// beside the cached run's, and memory as the reference left it at memoryStep,
// then stops the fuzzer.
[[noreturn]] void Mismatch(const Case& c, const char* what, int step, const Record& want, int memoryStep)
{
    std::fprintf(stderr, "\ndispatch_fuzzer: %s, after instruction %d of a run %s (got: the code cache; want: the "
                 "reference):\n", what, step, c.Plan.Routine ? "as a routine" : "as the run loop");
    PrintRecords(Take(c.B), want);
    PrintMemoryRanges(c, memoryStep);
    __builtin_trap();
}

// The code cache, a slice at a time up to the reference's last instruction:
// through the run loop, or through the threaded loop as a routine, which
// ends early only on the routine's sentinel.
void RunCached(const Expected& expected, const Case& c)
{
    int done = 0;
    for (const int end : c.Plan.Ends) {
        const int last = std::min(end, expected.Count - 1);
        if (last < done)
            break;
        const uint32_t count = static_cast<uint32_t>(last + 1 - done);
        if (c.Plan.Routine) {
            SliceInstructionsLeft = count;
            RunThreaded(true);
            if (SliceInstructionsLeft != 0) {
                const int ran = static_cast<int>(count - SliceInstructionsLeft);
                const int at = std::max(0, std::min(done + ran, expected.Count) - 1);
                if (ran > 0 && !(Take(c.B) == expected.Records[at]))
                    Mismatch(c, "the routine's run differs", at, expected.Records[at], at);
                if (korvane::Cpu.PC != StartSentinel || done + ran != expected.Count) {
                    char what[96];
                    std::snprintf(what, sizeof what, "the routine ended after %d instructions, the reference's after %d",
                                  done + ran, expected.Count);
                    Mismatch(c, what, at, expected.Records[at], at);
                }
                return;
            }
        } else {
            RunInstructions(count, false);
        }
        if (!(Take(c.B) == expected.Records[last])) {
            char what[64];
            std::snprintf(what, sizeof what, "the slice of instructions %d to %d ends apart", done, last);
            Mismatch(c, what, last, expected.Records[last], last);
        }
        ApplyWrites(c.B, c.Plan, last);
        done = last + 1;
    }
    if (Digest(c.B.Rom, KV_ROM_NIBBLES, 1) != expected.Rom)
        Mismatch(c, "the ROM differs at the end", expected.Count - 1, expected.Records[expected.Count - 1], Steps);
}

} // namespace

// Both runs start from the machine that SetUp leaves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Buffers b;
    static uint8_t baseline[512];
    static const uint32_t baselineSize = KVSaveState(baseline, sizeof baseline);
    static Expected& expected = *static_cast<Expected*>(
        mmap(nullptr, sizeof(Expected), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));

    const std::vector<uint8_t> input = Extended(data, size);
    const Schedule schedule = MakeSchedule(input);
    const Case c{input, schedule, b, baseline, baselineSize};
    SetUp(fuzz::Input{input.data(), input.size()}, b, baseline, baselineSize);
    InChild([&] { RunReference(expected, b, schedule); });
    RunCached(expected, c);
    return 0;
}
