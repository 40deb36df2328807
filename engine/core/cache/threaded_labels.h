// The labels of the threaded loop, and the choice of one for a decoded
// instruction. RunThreaded defines a label of each name below and maps each
// value of ThreadedLabel to it through one table; LabelFor decides which,
// from the instruction's shape alone.
#pragma once

#include <cstdint>

#include "engine/core/cache/shapes.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// The labels of one field work on targets A to D, for one length.
// The length is 2 for groups C to F and 3 for A and B; each target's address
// is a constant of its label.
#define KORVANE_FIELD_LABELS(X, work, length)                                                                          \
    X(work##Field##length##A) X(work##Field##length##B) X(work##Field##length##C) X(work##Field##length##D)
// The labels of one kind of field arithmetic, on both lengths.
#define KORVANE_ARITHMETIC_LABELS(X, work) KORVANE_FIELD_LABELS(X, work, 2) KORVANE_FIELD_LABELS(X, work, 3)
// The labels of one kind of decimal field arithmetic: on both lengths, and
// on field W (Whole), whose sixteen nibble bytes are two words.
#define KORVANE_DECIMAL_LABELS(X, work)                                                                                \
    KORVANE_FIELD_LABELS(X, work##Decimal, 2)                                                                          \
    KORVANE_FIELD_LABELS(X, work##Decimal, 3)                                                                          \
    KORVANE_FIELD_LABELS(X, work##DecimalWhole, 3)
// The labels of one field move on both lengths, with the entry's register as a fifth target.
// The loop does the moves in decimal mode too, where the registers are the
// entry's (Entry).
#define KORVANE_MOVE_LABELS(X, work)                                                                                   \
    KORVANE_FIELD_LABELS(X, work, 2) X(work##Field2Entry) KORVANE_FIELD_LABELS(X, work, 3) X(work##Field3Entry)

// The labels of one transfer for A or C with D0 or D1.
#define KORVANE_TRANSFER_LABELS(X, kind) X(kind##A0) X(kind##A1) X(kind##C0) X(kind##C1)
// The labels of one direction's transfers, by the nibbles they move (Short: 14x).
#define KORVANE_TRANSFER_KIND_LABELS(X, direction)                                                                     \
    KORVANE_TRANSFER_LABELS(X, direction##2Short)                                                                      \
    KORVANE_TRANSFER_LABELS(X, direction##5Short)                                                                      \
    KORVANE_TRANSFER_LABELS(X, direction##2)                                                                           \
    KORVANE_TRANSFER_LABELS(X, direction##5)                                                                           \
    KORVANE_TRANSFER_LABELS(X, direction##8)                                                                           \
    KORVANE_TRANSFER_LABELS(X, direction##16)

// Every label of the threaded loop, in the order of ThreadedLabel.
// They are the calls of a handler by its flow (Straight by the instruction's
// length), the field work of groups A to F (Wide: on a field that ends at
// nibble 15, which only groups A and B name), the pointer steps and the
// pointer loads (by the length), P=n, the mode switches (out of the page's
// mode, or staying in it), ST=1 and ST=0, LC by the length, the transfers
// by the nibbles (Short: 14x), the jumps,
// calls and returns, and the tests with GOYES. The decimal field arithmetic
// comes after the hexadecimal, in the same order of work.
#define KORVANE_THREADED_LABELS(X)                                                                                     \
    X(Straight2) X(Straight3) X(Straight4) X(Straight5) X(Straight6) X(Operands) X(Memory) X(Transfer) X(Reference)    \
    KORVANE_ARITHMETIC_LABELS(X, Add)                                                                                  \
    KORVANE_FIELD_LABELS(X, AddWide, 3)                                                                                \
    KORVANE_ARITHMETIC_LABELS(X, Subtract)                                                                             \
    KORVANE_ARITHMETIC_LABELS(X, SubtractFrom)                                                                         \
    KORVANE_ARITHMETIC_LABELS(X, Increment)                                                                            \
    KORVANE_FIELD_LABELS(X, IncrementWide, 3)                                                                          \
    KORVANE_ARITHMETIC_LABELS(X, Decrement)                                                                            \
    KORVANE_ARITHMETIC_LABELS(X, Negate)                                                                               \
    KORVANE_ARITHMETIC_LABELS(X, Complement)                                                                           \
    KORVANE_DECIMAL_LABELS(X, Add)                                                                                     \
    KORVANE_DECIMAL_LABELS(X, Subtract)                                                                                \
    KORVANE_DECIMAL_LABELS(X, SubtractFrom)                                                                            \
    KORVANE_DECIMAL_LABELS(X, Increment)                                                                               \
    KORVANE_DECIMAL_LABELS(X, Decrement)                                                                               \
    KORVANE_DECIMAL_LABELS(X, Negate)                                                                                  \
    KORVANE_DECIMAL_LABELS(X, Complement)                                                                              \
    KORVANE_MOVE_LABELS(X, Clear)                                                                                      \
    KORVANE_MOVE_LABELS(X, Copy)                                                                                       \
    KORVANE_MOVE_LABELS(X, Exchange)                                                                                   \
    X(StepD0) X(StepD1) X(LoadPointer4D0) X(LoadPointer6D0) X(LoadPointer7D0) X(LoadPointer4D1) X(LoadPointer6D1)      \
    X(LoadPointer7D1)                                                                                                  \
    X(SetP) X(SwitchToHex) X(SwitchToDecimal) X(StayInMode) X(SetStatus) X(ClearStatus)                                \
    X(LoadC3) X(LoadC4) X(LoadC5) X(LoadC6) X(LoadC7) X(LoadC8)                                                        \
    KORVANE_TRANSFER_KIND_LABELS(X, Read)                                                                              \
    KORVANE_TRANSFER_KIND_LABELS(X, Write)                                                                             \
    X(BranchOnCarry) X(BranchOnNoCarry) X(Goto) X(GoVeryLong) X(Gosub) X(GosubVeryLong)                                \
    X(ReturnSetXM) X(ReturnPlain) X(ReturnSetCarry) X(ReturnClearCarry) X(JumpThroughA) X(JumpThroughC)                \
    X(TestFieldsEqual) X(TestFieldsDiffer) X(TestFieldZero) X(TestFieldNonZero) X(TestStatusSet)                       \
    X(TestStatusClear) X(TestPointerEqual) X(TestPointerDiffers) X(TestHstClear)

enum class ThreadedLabel : uint16_t {
// Each label as an enumerator.
#define KORVANE_LABEL_ENUMERATOR(name) name,
    KORVANE_THREADED_LABELS(KORVANE_LABEL_ENUMERATOR)
#undef KORVANE_LABEL_ENUMERATOR
};

// The label that runs the shape's entry.
ThreadedLabel LabelFor(const InstructionShape& shape);

} // namespace korvane
#pragma GCC visibility pop
