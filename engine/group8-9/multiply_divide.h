// The engine's multiply and divide extension, 81B8-81BB: C by A over the
// whole register or over field A, in binary in both modes. A never changes.
// Leaves of the 81B stub.
#pragma once

#include <cstdint>

#include "engine/core/processor/cpu_state.h"
#include "engine/decode/description.h"

namespace korvane {

// On the whole register, or on field A; a divide costs as its multiply.
inline constexpr Description MultiplyWordShape = Straight(4, 21);
inline constexpr Description MultiplyAddressShape = Straight(4, 10);

// Unsigned arithmetic wraps, so the low 64 bits come out whatever the signs.
template <bool Decimal>
void OpMultiplyWord()
{
    WriteWord<Decimal>(Cpu.C, ReadWord<Decimal>(Cpu.C) * ReadWord<Decimal>(Cpu.A));
    Finish(MultiplyWordShape);
}

template <bool Decimal>
inline constexpr Opcode MultiplyWord = {&OpMultiplyWord<Decimal>, MultiplyWordShape};

template <bool Decimal>
void OpMultiplyAddress()
{
    const uint64_t product = uint64_t{ReadFieldA<Decimal>(Cpu.C)} * ReadFieldA<Decimal>(Cpu.A);
    WriteFieldA<Decimal>(Cpu.C, static_cast<uint32_t>(product & 0xFFFFF));
    Finish(MultiplyAddressShape);
}

template <bool Decimal>
inline constexpr Opcode MultiplyAddress = {&OpMultiplyAddress<Decimal>, MultiplyAddressShape};

// Signed. The two cases C++ leaves undefined get the machine's answers: a
// zero divisor gives all ones in the low word only, and the most negative
// value divided by -1 stays as it is.
template <bool Decimal>
void OpDivideWord()
{
    const uint64_t dividend = ReadWord<Decimal>(Cpu.C);
    const uint64_t divisor = ReadWord<Decimal>(Cpu.A);
    uint64_t quotient;
    if (divisor == 0)
        quotient = 0x00000000FFFFFFFF;
    else if (dividend == 0x8000000000000000 && divisor == ~uint64_t{0})
        quotient = dividend;
    else
        quotient = static_cast<uint64_t>(static_cast<int64_t>(dividend) / static_cast<int64_t>(divisor));
    WriteWord<Decimal>(Cpu.C, quotient);
    Finish(MultiplyWordShape);
}

template <bool Decimal>
inline constexpr Opcode DivideWord = {&OpDivideWord<Decimal>, MultiplyWordShape};

// Unsigned; a zero divisor gives all ones in the field.
template <bool Decimal>
void OpDivideAddress()
{
    const uint32_t divisor = ReadFieldA<Decimal>(Cpu.A);
    const uint32_t quotient = divisor == 0 ? 0xFFFFF : ReadFieldA<Decimal>(Cpu.C) / divisor;
    WriteFieldA<Decimal>(Cpu.C, quotient);
    Finish(MultiplyAddressShape);
}

template <bool Decimal>
inline constexpr Opcode DivideAddress = {&OpDivideAddress<Decimal>, MultiplyAddressShape};

} // namespace korvane
