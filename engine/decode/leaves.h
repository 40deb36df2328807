// The leaf tables of the decode stubs. A stub reads one selector nibble per
// level and indexes a table of sixteen entries by the nibble's value, so that
// a table reads like the opcode table: an entry is a leaf with its
// description, the level that reads the next nibble, or NoInstruction.
// Where the first of two nibbles never ends the decoding (the field of 818,
// 819 and 81A), one table takes both. The first index of every table is the
// mode: 0 for the hexadecimal member, 1 for the decimal member.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/core/processor/dispatch.h"
#include "engine/core/processor/fields.h"
#include "engine/decode/description.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// Each mode's table of the same leaves.
template <typename Leaves>
using ByMode = std::array<Leaves, 2>;

constexpr unsigned ModeIndex(bool decimal)
{
    return decimal ? 1 : 0;
}

// A selector that names no instruction: no length, no cost, no effect. The
// machine stays on the instruction until an interrupt entry or a stop moves
// PC on.
void OpNoInstruction();
inline constexpr Opcode NoInstruction = {&OpNoInstruction, {.Kind = Flow::Reference}};

// The row of leaf(0) to leaf(15), where leaf takes its nibble as a
// std::integral_constant, so that the nibble can be a template argument.
template <typename Leaf>
consteval OpcodeRow LeafRowOf(Leaf leaf)
{
    return [&]<unsigned... N>(std::integer_sequence<unsigned, N...>) {
        return OpcodeRow{leaf(std::integral_constant<unsigned, N>{})...};
    }(std::make_integer_sequence<unsigned, 16>{});
}

// The rows of the sixteen field codes from rowOf(field), where rowOf takes
// the field as a std::integral_constant: codes 0 to 7 are P, WP, XS, X, S,
// M, B and W, and 8 to F all reach the one row of field A. The leaf of code
// f and selector s is at 16 f + s.
template <typename RowOf>
consteval OpcodeSquare RowsByFieldCode(RowOf rowOf)
{
    const std::array<OpcodeRow, 9> rows = [&]<unsigned... I>(std::integer_sequence<unsigned, I...>) {
        return std::array<OpcodeRow, 9>{rowOf(std::integral_constant<Field, static_cast<Field>(I)>{})...};
    }(std::make_integer_sequence<unsigned, 9>{});
    OpcodeSquare byCode{};
    for (unsigned code = 0; code < 16; ++code) {
        for (unsigned s = 0; s < 16; ++s)
            byCode[16 * code + s] = rows[FieldIndex(FieldFromCode(code))][s];
    }
    return byCode;
}

// A level of a stub: the leaf that the nibble at Selector picks from Leaves.
template <const OpcodeRow& Leaves, unsigned Selector>
void Level()
{
    Leaves[OperandNibble(Selector)].Handler();
}

template <const OpcodeRow& Leaves, unsigned Selector>
inline constexpr Opcode LevelOf = {&Level<Leaves, Selector>, Stub(Leaves, Selector)};

// The leaf of a square table that nibbles 3 and 4 select.
inline const Opcode& SquareLeaf(const OpcodeSquare& leaves)
{
    return leaves[OperandNibble(3) << 4 | OperandNibble(4)];
}

// 0Efo: AND and OR, by field code f and operation o (decode/logic.cpp).
extern const ByMode<OpcodeSquare> AndOrLeaves;
// 15xy: memory transfers, x 0-7 on field y, x 8-F on y+1 nibbles
// (decode/transfers.cpp); one row per x.
extern const ByMode<std::array<OpcodeRow, 16>> MemoryTransferLeaves;
// 808x: by x; the x that take nibble 4 lead to its level (decode/map/stubs.cpp).
extern const ByMode<OpcodeRow> Leaves808;
// 80Cn C=P n, 80Dn P=C n, 80Fn CPEX n (decode/map/stubs.cpp).
extern const ByMode<OpcodeRow> CFromPLeaves;
extern const ByMode<OpcodeRow> PFromCLeaves;
extern const ByMode<OpcodeRow> CPExchangeLeaves;
// 818fs: by field code f and s; s 0-3 and 8-B lead to the level of the
// constant, nibble 5 (group8/constant_arithmetic.cpp).
extern const ByMode<OpcodeSquare> ConstantArithmeticLeaves;
// 819fs: by field code f and s (group8/field_shifts.cpp).
extern const ByMode<OpcodeSquare> FieldShiftLeaves;
// 81Afo: by field code f and o; o 0-2 lead to the level of the register
// pair, nibble 5 (group8-9/scratch_fields.cpp).
extern const ByMode<OpcodeSquare> ScratchFieldLeaves;
// 81Bx: by x (decode/map/stubs.cpp).
extern const ByMode<OpcodeRow> Leaves81B;

} // namespace korvane
#pragma GCC visibility pop
