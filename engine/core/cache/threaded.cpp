// The loop runs each entry at a label of its own kind, and each label ends
// in a copy of the dispatch: it compares the next entry's bytes with the
// host's, then jumps to that entry's label. The common instructions are done
// in the label itself, from operands decoded once, because a call and its
// return cost the host more than such an instruction's work. The rest call
// their handler. LabelFor (threaded_labels.cpp) decides which label an entry
// gets; the labels do the work through the handlers' own cores and differ
// from the handlers only in how they reach the registers.
//
// Between instructions the loop keeps in registers the decoded page, its
// host page, the nibble offset, the address of the page's first nibble (PC
// is the two added) and the count with the cycles. It writes them where the
// handlers and the callers keep them before anything may look there: before
// a handler that reads PC or may call out of the engine, and when the loop
// ends. Those then find the machine exact after every instruction.
#include "engine/core/cache/threaded.h"

#include <algorithm>
#include <cstring>

#include "engine/core/cache/code_cache.h"
#include "engine/core/cache/threaded_labels.h"
#include "engine/core/devices/interrupts.h"
#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/hooks.h"
#include "engine/decode/data_pointers.h"
#include "engine/decode/group0.h"
#include "engine/decode/loads.h"
#include "engine/decode/transfers.h"
#include "engine/group8-9/equality_tests.h"
#include "engine/group8-9/status_tests.h"
#include "engine/group8/control.h"
#include "engine/group8/p_pc_transfers.h"
#include "engine/groupA-F/add_subtract.h"
#include "engine/groupA-F/moves.h"
#include "engine/groupA-F/shifts.h"

namespace korvane {

uint32_t SliceInstructionsLeft;

namespace {

inline uint64_t HostBytes(const uint8_t* host, size_t offset)
{
    uint64_t bytes;
    std::memcpy(&bytes, host + offset, sizeof bytes);
    return bytes;
}

// A register's live form as one 64-bit value (its packed words, or its
// first eight nibble bytes), or as a wider one, and back.
template <typename Word = uint64_t>
[[gnu::always_inline]] inline Word LoadWord(const void* r)
{
    if constexpr (std::is_same_v<Word, DigitPair>) {
        return {LoadWord(r), LoadWord(static_cast<const uint8_t*>(r) + 8)};
    } else {
        Word value;
        std::memcpy(&value, r, sizeof value);
        return value;
    }
}

template <typename Word>
[[gnu::always_inline]] inline void StoreWord(void* r, Word value)
{
    if constexpr (std::is_same_v<Word, DigitPair>) {
        StoreWord(r, value.Low);
        StoreWord(static_cast<uint8_t*>(r) + 8, value.High);
    } else {
        std::memcpy(r, &value, sizeof value);
    }
}

// --- The work of groups A to F, reaching the registers by address ----------

// The cores are the handlers' (groupA-F/add_subtract.h, shifts.h, moves.h).
// Here each register is read once and written once, through an address
// that is a label's constant or the entry's own, and the field's mask, the
// other register and the unit of one come from the entry. In decimal mode
// the words are nibble bytes: the first eight, or all sixteen for field W
// (DigitPair), whose mask and unit the labels know; a field that holds a
// nibble above 9 is not done here (false), but by the handler, which goes
// digit by digit.
template <bool Decimal, typename Word, typename Core>
[[gnu::always_inline]] inline bool WorkAt(void* target, const void* source, Word mask, Core core)
{
    const Word s = LoadWord<Word>(source);
    const Word r = LoadWord<Word>(target);
    if (Decimal && !AllDigits(mask, target, source)) [[unlikely]]
        return false;
    StoreWord(target, core(r, s));
    return true;
}

template <bool Decimal, typename Word, typename Core>
[[gnu::always_inline]] inline bool WorkAt(void* target, Word mask, Core core)
{
    const Word r = LoadWord<Word>(target);
    if (Decimal && !AllDigits(mask, target)) [[unlikely]]
        return false;
    StoreWord(target, core(r));
    return true;
}

[[gnu::always_inline]] inline void MergeAt(void* target, uint64_t value, uint64_t mask)
{
    StoreWord(target, MergeField(LoadWord(target), value, mask));
}

[[gnu::always_inline]] inline void ClearAt(void* target, const DecodedPage& page, size_t entry)
{
    MergeAt(target, 0, page.Operands[entry].FieldMask);
}

[[gnu::always_inline]] inline void CopyAt(void* target, const DecodedPage& page, size_t entry)
{
    MergeAt(target, LoadWord(page.Sources[entry].Register), page.Operands[entry].FieldMask);
}

[[gnu::always_inline]] inline void ExchangeAt(void* target, void* partner, const DecodedPage& page, size_t entry)
{
    uint64_t r = LoadWord(target);
    uint64_t s = LoadWord(partner);
    ExchangeField(r, s, page.Operands[entry].FieldMask);
    StoreWord(target, r);
    StoreWord(partner, s);
}

// The field tests (group8-9/equality_tests.h) on the entry's registers.
[[gnu::always_inline]] inline bool AgreeAt(const DecodedPage& page, size_t entry)
{
    return AgreeIn(LoadWord(page.Targets[entry]), LoadWord(page.Sources[entry].Register),
                   page.Operands[entry].FieldMask);
}

[[gnu::always_inline]] inline bool ZeroAt(const DecodedPage& page, size_t entry)
{
    return ZeroIn(LoadWord(page.Targets[entry]), page.Operands[entry].FieldMask);
}

// --- Memory transfers through a plain page ---------------------------------

// Count nibbles at the address into the register's low nibbles, or out of
// them, where they lie in one plain page (memory/memory.h). False leaves
// everything to the handler.
template <unsigned Count>
[[gnu::always_inline]] inline bool ReadInto(void* target, uint32_t address)
{
    uint64_t value;
    if (!ReadPlainRun(address, Count, value)) [[unlikely]]
        return false;
    MergeAt(target, value, RunMask(Count));
    return true;
}

template <unsigned Count>
[[gnu::always_inline]] inline bool WriteFrom(const void* source, uint32_t address)
{
    return WritePlainRun(address, Count, LoadWord(source));
}

} // namespace

// Runs the entry at offset, or finds it again from PC where its bytes changed.
// An entry past the page's end was never decoded, so it is found again too.
#define KORVANE_RUN_ENTRY()                                                                                            \
    do {                                                                                                               \
        if (HostBytes(host, offset) != page->Bytes[offset]) [[unlikely]]                                               \
            goto relocate;                                                                                             \
        goto* page->Labels[offset];                                                                                    \
    } while (false)

// Moves on length nibbles to the next entry, or leaves when the chunk is done.
// The entry has been counted already.
#define KORVANE_ADVANCE(length)                                                                                        \
    do {                                                                                                               \
        offset += length;                                                                                              \
        if (tally >= 0) [[unlikely]]                                                                                   \
            goto chunkDone;                                                                                            \
        KORVANE_RUN_ENTRY();                                                                                           \
    } while (false)

// Counts the entry with its cycles, then moves on length nibbles.
#define KORVANE_NEXT(length)                                                                                           \
    do {                                                                                                               \
        tally += page->Costs[offset];                                                                                  \
        KORVANE_ADVANCE(length);                                                                                       \
    } while (false)

// Goes on at target after a counted jump, call or return.
// A request from another thread is decided here; a target within the page
// needs no look-up. The page and the count are tested apart, each a compare
// and a branch, where together the compiler makes flags of them to join.
#define KORVANE_JUMP(target)                                                                                           \
    do {                                                                                                               \
        const uint32_t destination = (target);                                                                         \
        if (InterruptPending() && !routine) [[unlikely]] {                                                             \
            tally -= CountedInstruction;                                                                               \
            Cpu.PC = destination;                                                                                      \
            goto leaveAtPc;                                                                                            \
        }                                                                                                              \
        const uint32_t within = destination - pageAddress;                                                             \
        if (within >= PageSize) [[unlikely]] {                                                                         \
            Cpu.PC = destination;                                                                                      \
            goto afterJump;                                                                                            \
        }                                                                                                              \
        if (tally >= 0) [[unlikely]] {                                                                                 \
            Cpu.PC = destination;                                                                                      \
            goto afterJump;                                                                                            \
        }                                                                                                              \
        offset = within;                                                                                               \
        KORVANE_RUN_ENTRY();                                                                                           \
    } while (false)

// Defines a label that calls a handler, counts the instruction and moves on.
// The handler does all of its instruction and counts its own cycles.
#define KORVANE_CALLED(label, length)                                                                                  \
    label:                                                                                                             \
    page->Operands[offset].Handler();                                                                                  \
    tally += CountedInstruction;                                                                                       \
    KORVANE_ADVANCE(length);

// Stores PC and the cycles so far where the handlers and the callers keep them.
// It comes before a handler that may read PC or call out of the engine.
#define KORVANE_STORE_PC_AND_CYCLES()                                                                                  \
    do {                                                                                                               \
        Cpu.PC = pageAddress + static_cast<uint32_t>(offset);                                                          \
        Cpu.SliceCycles += static_cast<uint32_t>(tally & CycleBits);                                                   \
        tally &= ~CycleBits;                                                                                           \
    } while (false)

// Defines a label that does the work, counts the entry and moves on.
#define KORVANE_WORK(label, length, ...)                                                                               \
    label:                                                                                                             \
    __VA_ARGS__;                                                                                                       \
    KORVANE_NEXT(length);

// Defines a label that does field work of groups A to F, counts the entry
// and moves on; work that is not done here (a decimal field with a nibble
// above 9) has the handler called, which goes digit by digit.
#define KORVANE_FIELD_WORK(label, length, ...)                                                                         \
    label:                                                                                                             \
    if (!(__VA_ARGS__)) [[unlikely]] {                                                                                 \
        DecimalDispatchTable[DispatchIndexOfWord(static_cast<uint32_t>(page->Bytes[offset]))]();                       \
        tally += CountedInstruction;                                                                                   \
        KORVANE_ADVANCE(length);                                                                                       \
    }                                                                                                                  \
    KORVANE_NEXT(length);

// The lambdas that hand the labels' operands to the cores are inlined into
// the loop as the cores are.
#define KORVANE_INLINE __attribute__((always_inline))

// The entry's field mask, other register and unit.
#define KORVANE_ENTRY_MASK page->Operands[offset].FieldMask
#define KORVANE_ENTRY_SOURCE page->Sources[offset].Register
#define KORVANE_ENTRY_UNIT page->Sources[offset].Unit

// Defines a label of field work in the mode on words of Word: the core's
// call on the target's word r and the entry's other register's s, or on r
// alone.
#define KORVANE_WITH_SOURCE(label, length, decimal, Word, target, mask, ...)                                           \
    KORVANE_FIELD_WORK(label, length,                                                                                  \
                       WorkAt<decimal>(target, KORVANE_ENTRY_SOURCE, Word{mask},                                       \
                                       [&](Word r, Word s) KORVANE_INLINE { return __VA_ARGS__; }))
#define KORVANE_ALONE(label, length, decimal, Word, target, mask, ...)                                                 \
    KORVANE_FIELD_WORK(label, length,                                                                                  \
                       WorkAt<decimal>(target, Word{mask}, [&](Word r) KORVANE_INLINE { return __VA_ARGS__; }))

// Defines the labels of the field arithmetic on one target, for one length,
// in one mode: on words of Word with the field's mask and unit, the carry
// out of a sum where end says (FieldEnd).
#define KORVANE_ARITHMETIC(name, length, decimal, Word, target, mask, unit, end)                                       \
    KORVANE_WITH_SOURCE(Add##name, length, decimal, Word, target, mask,                                                \
                        AddInField<decimal, end>(r, s, Word{mask}, Cpu.Carry))                                         \
    KORVANE_WITH_SOURCE(Subtract##name, length, decimal, Word, target, mask,                                           \
                        SubtractInField<decimal, end>(r, r, s, Word{mask}, Cpu.Carry))                                 \
    KORVANE_WITH_SOURCE(SubtractFrom##name, length, decimal, Word, target, mask,                                       \
                        SubtractInField<decimal, end>(r, s, r, Word{mask}, Cpu.Carry))                                 \
    KORVANE_ALONE(Increment##name, length, decimal, Word, target, mask,                                                \
                  IncrementInField<decimal, end>(r, Word{mask}, Word{unit}, Cpu.Carry))                                \
    KORVANE_ALONE(Decrement##name, length, decimal, Word, target, mask,                                                \
                  DecrementInField<decimal, end>(r, Word{mask}, Word{unit}, Cpu.Carry))                                \
    KORVANE_ALONE(Negate##name, length, decimal, Word, target, mask,                                                   \
                  NegateInField<decimal, end>(r, Word{mask}, Cpu.Carry))                                               \
    KORVANE_ALONE(Complement##name, length, decimal, Word, target, mask,                                               \
                  ComplementInField<decimal>(r, Word{mask}, Cpu.Carry))

// Defines the labels of the field moves on one target, for one length.
// The exchange swaps the target's field with the partner's.
#define KORVANE_MOVES(name, length, target, partner)                                                                   \
    KORVANE_WORK(Clear##name, length, ClearAt(target, *page, offset))                                                  \
    KORVANE_WORK(Copy##name, length, CopyAt(target, *page, offset))                                                    \
    KORVANE_WORK(Exchange##name, length, ExchangeAt(target, partner, *page, offset))

// Defines every label of field work on the register, its address a constant.
// It exchanges with the partner it is paired with. Only groups A and B
// (three nibbles) name a field that ends at nibble 15, whose carry is the
// wrap of the 64 bits (Wide).
#define KORVANE_FIELD_WORK_ON(reg, partner)                                                                            \
    KORVANE_ARITHMETIC(Field2##reg, 2, false, uint64_t, &Cpu.reg.PackedLow, KORVANE_ENTRY_MASK, KORVANE_ENTRY_UNIT,    \
                       FieldEnd::Below)                                                                                \
    KORVANE_ARITHMETIC(Field3##reg, 3, false, uint64_t, &Cpu.reg.PackedLow, KORVANE_ENTRY_MASK, KORVANE_ENTRY_UNIT,    \
                       FieldEnd::Below)                                                                                \
    KORVANE_WITH_SOURCE(AddWideField3##reg, 3, false, uint64_t, &Cpu.reg.PackedLow, KORVANE_ENTRY_MASK,                \
                        AddInField<false, FieldEnd::Top>(r, s, KORVANE_ENTRY_MASK, Cpu.Carry))                         \
    KORVANE_ALONE(IncrementWideField3##reg, 3, false, uint64_t, &Cpu.reg.PackedLow, KORVANE_ENTRY_MASK,                \
                  IncrementInField<false, FieldEnd::Top>(r, KORVANE_ENTRY_MASK, KORVANE_ENTRY_UNIT, Cpu.Carry))        \
    KORVANE_MOVES(Field2##reg, 2, &Cpu.reg.PackedLow, &Cpu.partner.PackedLow)                                          \
    KORVANE_MOVES(Field3##reg, 3, &Cpu.reg.PackedLow, &Cpu.partner.PackedLow)

// Defines every label of decimal field arithmetic on the register: on
// field A (groups C to F, two nibbles long), on the other fields within
// nibbles 0 to 7 with the entry's mask, and on field W (Whole) with all
// sixteen nibble bytes.
#define KORVANE_DECIMAL_WORK_ON(reg)                                                                                   \
    KORVANE_ARITHMETIC(DecimalField2##reg, 2, true, uint64_t, Cpu.reg.Nibbles, DigitFieldOf<Field::A>(),               \
                       uint64_t{1}, FieldEnd::Below)                                                                   \
    KORVANE_ARITHMETIC(DecimalField3##reg, 3, true, uint64_t, Cpu.reg.Nibbles, KORVANE_ENTRY_MASK,                     \
                       KORVANE_ENTRY_UNIT, FieldEnd::Below)                                                            \
    KORVANE_ARITHMETIC(DecimalWholeField3##reg, 3, true, DigitPair, Cpu.reg.Nibbles, ~DigitPair{}, DigitPair{1},       \
                       FieldEnd::Top)

// Defines a label that moves count nibbles through a plain page, else calls the handler.
// Where the page is not plain or the nibbles leave it, the handler does the
// transfer as a memory access.
#define KORVANE_TRANSFER(label, move, count, length, reg, pointer)                                                     \
    label:                                                                                                             \
    if (!move<count>(reg, pointer)) [[unlikely]]                                                                       \
        goto Memory;                                                                                                   \
    KORVANE_NEXT(length);

// Defines a transfer's labels for A or C with D0 or D1.
#define KORVANE_TRANSFERS(name, move, count, length)                                                                   \
    KORVANE_TRANSFER(name##A0, move, count, length, &Cpu.A.PackedLow, Cpu.D0)                                          \
    KORVANE_TRANSFER(name##A1, move, count, length, &Cpu.A.PackedLow, Cpu.D1)                                          \
    KORVANE_TRANSFER(name##C0, move, count, length, &Cpu.C.PackedLow, Cpu.D0)                                          \
    KORVANE_TRANSFER(name##C1, move, count, length, &Cpu.C.PackedLow, Cpu.D1)

// Defines one direction's transfers: 14x on 2 or 5 nibbles, 15xy on 2, 5, 8 or 16.
#define KORVANE_TRANSFER_KIND(name, move)                                                                              \
    KORVANE_TRANSFERS(name##2Short, move, 2, 3)                                                                        \
    KORVANE_TRANSFERS(name##5Short, move, 5, 3)                                                                        \
    KORVANE_TRANSFERS(name##2, move, 2, 4)                                                                             \
    KORVANE_TRANSFERS(name##5, move, 5, 4)                                                                             \
    KORVANE_TRANSFERS(name##8, move, 8, 4)                                                                             \
    KORVANE_TRANSFERS(name##16, move, 16, 4)

// The entry's relative jump target, counted from the instruction's first nibble.
#define KORVANE_BRANCH_TARGET()                                                                                        \
    JumpTarget(pageAddress + static_cast<uint32_t>(offset), static_cast<uint32_t>(page->Branches[offset].Offset))

// Counts the entry, then takes the branch with its extra cycles, or moves on.
#define KORVANE_BRANCH_IF(length, taken)                                                                               \
    tally += page->Costs[offset];                                                                                      \
    if (taken) {                                                                                                       \
        tally += BranchTakenCycles;                                                                                    \
        KORVANE_JUMP(KORVANE_BRANCH_TARGET());                                                                         \
    }                                                                                                                  \
    KORVANE_ADVANCE(length);

// Defines a five-nibble test's label: the outcome goes to Carry, a true one takes GOYES.
#define KORVANE_TEST(label, ...)                                                                                       \
    label:                                                                                                             \
    Cpu.Carry = (__VA_ARGS__) ? 1 : 0;                                                                                 \
    KORVANE_BRANCH_IF(5, Cpu.Carry)

// Defines the label of a return of the kind, which ends a routine at its sentinel.
#define KORVANE_RETURN(label, kind)                                                                                    \
    label: {                                                                                                           \
        if (DebuggingHackSet()) [[unlikely]]                                                                           \
            goto Reference;                                                                                            \
        ReturnFlags<kind>();                                                                                           \
        const uint32_t to = PopReturnStack<false>();                                                                   \
        tally += page->Costs[offset];                                                                                  \
        if (to == StartSentinel && routine) [[unlikely]] {                                                             \
            Cpu.PC = to;                                                                                               \
            goto leaveAtPc;                                                                                            \
        }                                                                                                              \
        KORVANE_JUMP(to);                                                                                              \
    }

void RunThreaded(bool routine)
{
    // Each label's address, by its ThreadedLabel.
#define KORVANE_LABEL_ADDRESS(name) &&name,
    static const void* const labels[] = {KORVANE_THREADED_LABELS(KORVANE_LABEL_ADDRESS)};
#undef KORVANE_LABEL_ADDRESS

    const uint32_t total = SliceInstructionsLeft;
    uint32_t chunk = std::min(total, ChunkInstructions);
    // The instructions left beyond the chunk under way.
    uint32_t beyond = total - chunk;
    // The chunk's cycles and instructions left: see CountedInstruction.
    int64_t tally = -int64_t{chunk} << CountShift;
    DecodedPage* page;
    const uint8_t* host;
    size_t offset;
    uint32_t pageAddress;

    SlowAccessTaken = false;
    goto unmatched;

    // --- The handlers called ----------------------------------------------
    KORVANE_CALLED(Straight2, 2)
    KORVANE_CALLED(Straight3, 3)
    KORVANE_CALLED(Straight4, 4)
    KORVANE_CALLED(Straight5, 5)
    KORVANE_CALLED(Straight6, 6)

Operands:
    Cpu.FetchPointer = host + offset;
    page->Operands[offset].Handler();
    tally += CountedInstruction;
    KORVANE_ADVANCE(page->Branches[offset].Length);

// A handler that may call out of the engine finds PC and the cycles exact.
Memory:
    KORVANE_STORE_PC_AND_CYCLES();
    page->Operands[offset].Handler();
    if (SlowAccessTaken) [[unlikely]]
        goto afterCall;
    tally += CountedInstruction;
    KORVANE_ADVANCE(page->Branches[offset].Length);

Transfer:
    KORVANE_STORE_PC_AND_CYCLES();
    Cpu.FetchPointer = host + offset;
    page->Operands[offset].Handler();
    goto afterCall;

// The instruction through the table, as the reference path runs it.
Reference:
    KORVANE_STORE_PC_AND_CYCLES();
    Cpu.FetchPointer = host + offset;
    ActiveDispatchTable[DispatchIndexOfWord(static_cast<uint32_t>(page->Bytes[offset]))]();
// After anything that may have changed the memory map, made a request,
// stopped the engine or moved PC anywhere, the loop goes on from PC. A stop
// made meanwhile left the count in memory at 1: this instruction is the last.
afterCall:
    SlowAccessTaken = false;
    // The count in memory was the run's at its start, more than 1 unless a
    // stop set it to 1, or it was 1 from the start and nothing is beyond.
    if (SliceInstructionsLeft == 1) [[unlikely]] {
        tally = (tally & CycleBits) - CountedInstruction;
        beyond = 0;
    }
    if (InterruptPending() && !routine) [[unlikely]]
        goto leaveAtPc;
    tally += CountedInstruction;
    // The page's entries may be those of the other mode now, or of another
    // page altogether: only an unchanged page goes on at once.
    if (tally < 0 && ActiveDecodedPages[PageOf(pageAddress)] == page) {
        const uint32_t within = Cpu.PC - pageAddress;
        if (within < PageSize && !(Cpu.PC == StartSentinel && routine)) {
            offset = within;
            KORVANE_RUN_ENTRY();
        }
    }
afterJump:
    if (tally >= 0) [[unlikely]]
        goto chunkDoneAtPc;
    goto unmatched;

    // --- The work done here -----------------------------------------------

    // The field work with each working register as the target, its address
    // a constant: a store through an address that the entry holds is known
    // late, and the host then holds back the loads after it, among them
    // those that find the next entry's label. The moves in decimal mode, and
    // an exchange with another partner, take the entry's registers.
    KORVANE_FIELD_WORK_ON(A, B)
    KORVANE_FIELD_WORK_ON(B, C)
    KORVANE_FIELD_WORK_ON(C, A)
    KORVANE_FIELD_WORK_ON(D, C)
    KORVANE_DECIMAL_WORK_ON(A)
    KORVANE_DECIMAL_WORK_ON(B)
    KORVANE_DECIMAL_WORK_ON(C)
    KORVANE_DECIMAL_WORK_ON(D)
    KORVANE_MOVES(Field2Entry, 2, page->Targets[offset], const_cast<void*>(page->Sources[offset].Register))
    KORVANE_MOVES(Field3Entry, 3, page->Targets[offset], const_cast<void*>(page->Sources[offset].Register))

StepD0:
    StepPointer(Cpu.D0, page->Operands[offset].Step);
    KORVANE_NEXT(3);

StepD1:
    StepPointer(Cpu.D1, page->Operands[offset].Step);
    KORVANE_NEXT(3);

// Defines the label of a pointer load of the length.
#define KORVANE_LOAD_POINTER(label, length, pointer)                                                                   \
    KORVANE_WORK(label, length,                                                                                        \
                 LoadPointerNibbles(pointer, page->Operands[offset].PointerLoad.Nibbles,                               \
                                    page->Operands[offset].PointerLoad.Kept))
    KORVANE_LOAD_POINTER(LoadPointer4D0, 4, Cpu.D0)
    KORVANE_LOAD_POINTER(LoadPointer6D0, 6, Cpu.D0)
    KORVANE_LOAD_POINTER(LoadPointer7D0, 7, Cpu.D0)
    KORVANE_LOAD_POINTER(LoadPointer4D1, 4, Cpu.D1)
    KORVANE_LOAD_POINTER(LoadPointer6D1, 6, Cpu.D1)
    KORVANE_LOAD_POINTER(LoadPointer7D1, 7, Cpu.D1)
#undef KORVANE_LOAD_POINTER

SetP:
    SetP(static_cast<uint8_t>(page->Operands[offset].Number));
    KORVANE_NEXT(2);

// A mode switch is counted from this mode's entry; the next entry comes
// from the other mode's decoded page. One that selects the page's own mode
// only counts.
SwitchToHex:
    tally += page->Costs[offset];
    ChangeMode<false>();
    page = ActiveDecodedPages[PageOf(pageAddress)];
    KORVANE_ADVANCE(2);

SwitchToDecimal:
    tally += page->Costs[offset];
    ChangeMode<true>();
    page = ActiveDecodedPages[PageOf(pageAddress)];
    KORVANE_ADVANCE(2);

StayInMode:
    KORVANE_NEXT(2);

SetStatus:
    AssignStatusBits<true>(page->Operands[offset].Bits);
    KORVANE_NEXT(3);

ClearStatus:
    AssignStatusBits<false>(page->Operands[offset].Bits);
    KORVANE_NEXT(3);

// Defines the label of an LC of the length.
#define KORVANE_LOAD_C(label, length)                                                                                  \
    KORVANE_WORK(label, length,                                                                                        \
                 StoreWord(&Cpu.C.PackedLow,                                                                           \
                           LoadAtP(LoadWord(&Cpu.C.PackedLow), page->Operands[offset].Constant.Nibbles,                \
                                   page->Operands[offset].Constant.Taken, static_cast<int>(Cpu.PShift))))
    KORVANE_LOAD_C(LoadC3, 3)
    KORVANE_LOAD_C(LoadC4, 4)
    KORVANE_LOAD_C(LoadC5, 5)
    KORVANE_LOAD_C(LoadC6, 6)
    KORVANE_LOAD_C(LoadC7, 7)
    KORVANE_LOAD_C(LoadC8, 8)
#undef KORVANE_LOAD_C

    KORVANE_TRANSFER_KIND(Read, ReadInto)
    KORVANE_TRANSFER_KIND(Write, WriteFrom)

BranchOnCarry:
    KORVANE_BRANCH_IF(3, Cpu.Carry == 1)

BranchOnNoCarry:
    KORVANE_BRANCH_IF(3, Cpu.Carry == 0)

Goto:
    tally += page->Costs[offset];
    KORVANE_JUMP(KORVANE_BRANCH_TARGET());

GoVeryLong:
    tally += page->Costs[offset];
    KORVANE_JUMP(static_cast<uint32_t>(page->Branches[offset].Address));

// The return address is pushed as computed, unmasked.
Gosub:
    if (DebuggingHackSet()) [[unlikely]]
        goto Reference;
    PushReturnStack<false>(pageAddress + static_cast<uint32_t>(offset) + page->Operands[offset].ReturnOffset);
    tally += page->Costs[offset];
    KORVANE_JUMP(KORVANE_BRANCH_TARGET());

GosubVeryLong:
    if (DebuggingHackSet()) [[unlikely]]
        goto Reference;
    PushReturnStack<false>(pageAddress + static_cast<uint32_t>(offset) + page->Operands[offset].ReturnOffset);
    tally += page->Costs[offset];
    KORVANE_JUMP(static_cast<uint32_t>(page->Branches[offset].Address));

    KORVANE_RETURN(ReturnSetXM, ReturnKind::SetXM)
    KORVANE_RETURN(ReturnPlain, ReturnKind::Plain)
    KORVANE_RETURN(ReturnSetCarry, ReturnKind::SetCarry)
    KORVANE_RETURN(ReturnClearCarry, ReturnKind::ClearCarry)

// PC=(A) tells a debugging hack; PC=(C) does not.
JumpThroughA:
    if (DebuggingHackSet()) [[unlikely]]
        goto Reference;
    tally += page->Costs[offset];
    KORVANE_JUMP(ReadStoredAddress(ReadFieldAHex(Cpu.A)));

JumpThroughC:
    tally += page->Costs[offset];
    KORVANE_JUMP(ReadStoredAddress(ReadFieldAHex(Cpu.C)));

    KORVANE_TEST(TestFieldsEqual, AgreeAt(*page, offset))
    KORVANE_TEST(TestFieldsDiffer, !AgreeAt(*page, offset))
    KORVANE_TEST(TestFieldZero, ZeroAt(*page, offset))
    KORVANE_TEST(TestFieldNonZero, !ZeroAt(*page, offset))
    KORVANE_TEST(TestStatusSet, StatusBitsSet(page->Operands[offset].Bits))
    KORVANE_TEST(TestStatusClear, !StatusBitsSet(page->Operands[offset].Bits))
    KORVANE_TEST(TestPointerEqual, PointerIs(page->Operands[offset].Number))
    KORVANE_TEST(TestPointerDiffers, !PointerIs(page->Operands[offset].Number))
    KORVANE_TEST(TestHstClear, HstBitsClear(page->Operands[offset].Bits))

// --- Finding the entry at PC ----------------------------------------------

// Past the page, or an entry that no longer matches its bytes.
relocate:
    Cpu.PC = pageAddress + static_cast<uint32_t>(offset);
// An entry that is not decoded, or no longer matches its bytes, or lies past
// its page, or the place after PC moved anywhere: found again from PC, and
// decoded where it must be.
unmatched: {
    const uint32_t pc = Cpu.PC;
    if (pc == StartSentinel && routine)
        goto leaveAtPc;
    const unsigned number = PageOf(pc);
    page = ActiveDecodedPages[number];
    if (page == &UnmappedPage) [[unlikely]]
        page = FindDecodedPage(number);
    host = page->Host;
    offset = pc & (PageSize - 1);
    pageAddress = pc & ~(PageSize - 1);
    if (HostBytes(host, offset) != page->Bytes[offset])
        page->Labels[offset] = labels[static_cast<size_t>(LabelFor(DecodeEntry(*page, offset)))];
    goto* page->Labels[offset];
}

// --- Leaving, or going on with the next chunk -----------------------------

// The registers hold the next instruction.
chunkDone:
    Cpu.PC = pageAddress + static_cast<uint32_t>(offset);
// Cpu.PC holds it; the chunk's cycles go where the handlers keep theirs.
chunkDoneAtPc:
    Cpu.SliceCycles += static_cast<uint32_t>(tally);
    tally = 0;
    if (beyond == 0)
        goto leaveAtPc;
    chunk = std::min(beyond, ChunkInstructions);
    beyond -= chunk;
    tally = -int64_t{chunk} << CountShift;
    goto unmatched;

leaveAtPc:
    Cpu.SliceCycles += static_cast<uint32_t>(tally & CycleBits);
    SliceInstructionsLeft = beyond + static_cast<uint32_t>(-(tally >> CountShift));
}

#undef KORVANE_RETURN
#undef KORVANE_TEST
#undef KORVANE_BRANCH_IF
#undef KORVANE_BRANCH_TARGET
#undef KORVANE_TRANSFER_KIND
#undef KORVANE_TRANSFERS
#undef KORVANE_TRANSFER
#undef KORVANE_DECIMAL_WORK_ON
#undef KORVANE_FIELD_WORK_ON
#undef KORVANE_MOVES
#undef KORVANE_ARITHMETIC
#undef KORVANE_ALONE
#undef KORVANE_WITH_SOURCE
#undef KORVANE_ENTRY_UNIT
#undef KORVANE_ENTRY_SOURCE
#undef KORVANE_ENTRY_MASK
#undef KORVANE_INLINE
#undef KORVANE_FIELD_WORK
#undef KORVANE_WORK
#undef KORVANE_STORE_PC_AND_CYCLES
#undef KORVANE_CALLED
#undef KORVANE_JUMP
#undef KORVANE_NEXT
#undef KORVANE_ADVANCE
#undef KORVANE_RUN_ENTRY

} // namespace korvane
