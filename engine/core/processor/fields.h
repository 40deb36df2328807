// The nine fields of a working register and the masks by which the
// hexadecimal handlers select them, the working registers by number, and the
// views of a register that several families share.
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"

namespace korvane {

enum class Field : uint8_t { P = 0, WP = 1, XS = 2, X = 3, S = 4, M = 5, B = 6, W = 7, A = 8 };

// Field nibble codes of 0E, 15, 818, 819 and 81A: 8 to F all mean A.
constexpr Field FieldFromCode(unsigned code)
{
    return code >= 8 ? Field::A : static_cast<Field>(code);
}

constexpr unsigned FieldIndex(Field f)
{
    return static_cast<unsigned>(f);
}

// Nibble k of one packed word, and nibbles 0 to k of one packed word.
inline constexpr uint32_t NibbleMasks[8] = {0x0000000F, 0x000000F0, 0x00000F00, 0x0000F000,
                                            0x000F0000, 0x00F00000, 0x0F000000, 0xF0000000};
inline constexpr uint32_t WpMasks[8] = {0x0000000F, 0x000000FF, 0x00000FFF, 0x0000FFFF,
                                        0x000FFFFF, 0x00FFFFFF, 0x0FFFFFFF, 0xFFFFFFFF};

struct FieldMask {
    uint32_t Low;  // mask over PackedLow
    uint32_t High; // mask over PackedHigh
};

// The fields whose place does not follow P: all but P and WP.
constexpr bool IsFixed(Field f)
{
    return f != Field::P && f != Field::WP;
}

// Lowest and highest nibble of a fixed field.
constexpr unsigned FixedLow(Field f)
{
    return f == Field::XS ? 2 : f == Field::S ? 15 : f == Field::M ? 3 : 0;
}

constexpr unsigned FixedHigh(Field f)
{
    switch (f) {
    case Field::XS:
    case Field::X: return 2;
    case Field::S:
    case Field::W: return 15;
    case Field::M: return 14;
    case Field::B: return 1;
    default: return 4; // A
    }
}

constexpr unsigned FixedLength(Field f)
{
    return FixedHigh(f) - FixedLow(f) + 1;
}

// A fixed field's mask over the 64-bit value of the packed words, nibble k
// at bits 4k to 4k+3.
constexpr uint64_t FixedMask(Field f)
{
    const uint64_t upTo = FixedHigh(f) == 15 ? ~uint64_t{0} : (uint64_t{1} << (4 * FixedHigh(f) + 4)) - 1;
    return upTo & ~((uint64_t{1} << (4 * FixedLow(f))) - 1);
}

// The field's masks; P and WP follow the current P.
template <Field F>
inline FieldMask MaskOf()
{
    if constexpr (F == Field::P)
        return Cpu.PShift < 32 ? FieldMask{NibbleMasks[Cpu.P], 0} : FieldMask{0, NibbleMasks[Cpu.P - 8]};
    else if constexpr (F == Field::WP)
        return Cpu.PShift < 32 ? FieldMask{WpMasks[Cpu.P], 0} : FieldMask{0xFFFFFFFF, WpMasks[Cpu.P - 8]};
    else
        return {static_cast<uint32_t>(FixedMask(F)), static_cast<uint32_t>(FixedMask(F) >> 32)};
}

// r with the field's bits of value, the field a mask over them: every
// nibble outside it keeps its own.
template <typename Word>
[[gnu::always_inline]] constexpr Word MergeField(Word r, Word value, Word mask)
{
    return (r & ~mask) | (value & mask);
}

// The field's mask over the 64-bit value of the packed words; P and WP take
// it from the mask tables by the current P.
template <Field F>
inline uint64_t FieldMask64()
{
    const FieldMask mask = MaskOf<F>();
    return uint64_t{mask.High} << 32 | mask.Low;
}

// Lowest and highest nibble of the field (P and WP follow the current P).
template <Field F>
constexpr unsigned FieldLow()
{
    if constexpr (F == Field::P)
        return Cpu.P;
    else if constexpr (F == Field::WP)
        return 0;
    else
        return FixedLow(F);
}

template <Field F>
constexpr unsigned FieldHigh()
{
    if constexpr (F == Field::P || F == Field::WP)
        return Cpu.P;
    else
        return FixedHigh(F);
}

// Number of nibbles in the field; for WP it follows P, and with it the cost.
template <Field F>
constexpr uint32_t FieldLength()
{
    if constexpr (F == Field::WP)
        return Cpu.P + 1u;
    else if constexpr (F == Field::P)
        return 1;
    else
        return FixedLength(F);
}

// The working registers by number, for handler templates.
enum class Reg : uint8_t { A = 0, B = 1, C = 2, D = 3 };

template <Reg R>
inline NibbleRegister& Working()
{
    if constexpr (R == Reg::A)
        return Cpu.A;
    else if constexpr (R == Reg::B)
        return Cpu.B;
    else if constexpr (R == Reg::C)
        return Cpu.C;
    else
        return Cpu.D;
}

// C's nibbles 0-2 as one 12-bit value, in the live form: what ST=C, C=ST,
// CSTEX, OUT=C and OUT=CS move.
template <bool Decimal>
uint32_t ReadCLow12()
{
    if constexpr (Decimal)
        return Cpu.C.Nibbles[0] | Cpu.C.Nibbles[1] << 4 | Cpu.C.Nibbles[2] << 8;
    else
        return Cpu.C.PackedLow & 0xFFF;
}

template <bool Decimal>
void WriteCLow12(uint32_t value)
{
    if constexpr (Decimal) {
        Cpu.C.Nibbles[0] = value & 15;
        Cpu.C.Nibbles[1] = (value >> 4) & 15;
        Cpu.C.Nibbles[2] = (value >> 8) & 15;
    } else {
        Cpu.C.PackedLow = (Cpu.C.PackedLow & ~0xFFFu) | (value & 0xFFF);
    }
}

} // namespace korvane
