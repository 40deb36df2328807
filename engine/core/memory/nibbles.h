// Nibbles one per byte, as the memory buffers hold them and as a working
// register holds them in decimal mode, and the same nibbles packed four bits
// each: the conversions between the two forms, with the host's instructions
// for them where it has them.
#pragma once

#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#pragma GCC visibility push(hidden)
namespace korvane {

// The two forms as words: eight nibbles packed in a 32-bit word, and the same eight as the bytes of a 64-bit word (nibble k in byte
// k). Each conversion moves all eight at once in three steps of halving or
// doubling distance, rather than one nibble at a time.
static_assert(std::endian::native == std::endian::little, "nibble bytes are read as little-endian words");

// Whether the host has BMI2 (pext, pdep), found as the library loads: the
// nibble gathers and spreads take one instruction where it is there, the
// shift-and-mask steps where not. The differential fuzz target clears it to
// run the plain steps beside them.
extern bool HostHasBmi2;

// Whether the host has PCLMULQDQ, found as the library loads: a run of
// sixteen nibbles then updates the CRC with one carry-less multiply.
extern bool HostHasPclmul;

// The low 64 bits of the carry-less product, as an instruction of its own;
// only a caller that checked HostHasPclmul reaches it.
inline uint64_t CarrylessProductLow(uint64_t a, uint64_t b)
{
#if defined(__x86_64__)
    __m128i x = _mm_cvtsi64_si128(static_cast<long long>(a));
    const __m128i y = _mm_cvtsi64_si128(static_cast<long long>(b));
    __asm__("pclmulqdq $0, %1, %0" : "+x"(x) : "x"(y));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(x));
#else
    uint64_t product = 0;
    for (; b; b &= b - 1)
        product ^= a << __builtin_ctzll(b);
    return product;
#endif
}

// pext (Deposit false: the bits of value under mask, packed low) and pdep
// (Deposit true: the low bits of value spread under mask) as instructions of
// their own, so that the code around them needs no BMI2 to compile or to run
// on a host without it: only a caller that checked HostHasBmi2 reaches them.
template <bool Deposit>
inline uint64_t PermuteBits(uint64_t value, uint64_t mask)
{
    uint64_t bits = 0;
#if defined(__x86_64__)
    if constexpr (Deposit)
        __asm__("pdepq %2, %1, %0" : "=r"(bits) : "r"(value), "r"(mask));
    else
        __asm__("pextq %2, %1, %0" : "=r"(bits) : "r"(value), "r"(mask));
#else
    for (uint64_t packed = 1; mask; mask &= mask - 1, packed <<= 1) {
        const uint64_t spread = mask & -mask;
        if (value & (Deposit ? packed : spread))
            bits |= Deposit ? spread : packed;
    }
#endif
    return bits;
}

inline uint64_t ExtractBits(uint64_t value, uint64_t mask)
{
    return PermuteBits<false>(value, mask);
}

inline uint64_t DepositBits(uint64_t value, uint64_t mask)
{
    return PermuteBits<true>(value, mask);
}

constexpr uint64_t SpreadNibbles(uint32_t packed)
{
    uint64_t x = packed;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
}

constexpr uint32_t GatherNibbles(uint64_t bytes)
{
    uint64_t x = bytes & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(x | x >> 16);
}

// The first count (1 to 8) nibble bytes of a word, packed, and eight
// nibbles spread to bytes: one pext or pdep where the host has them.
[[gnu::always_inline]] inline uint32_t GatherNibbleWord(uint64_t bytes, unsigned count)
{
    const uint64_t mask = 0x0F0F0F0F0F0F0F0Full >> (64 - 8 * count);
    if (HostHasBmi2) [[likely]]
        return static_cast<uint32_t>(ExtractBits(bytes, mask));
    return GatherNibbles(bytes & mask);
}

[[gnu::always_inline]] inline uint64_t SpreadNibbleWord(uint32_t packed)
{
    if (HostHasBmi2) [[likely]]
        return DepositBits(packed, 0x0F0F0F0F0F0F0F0Full);
    return SpreadNibbles(packed);
}

} // namespace korvane
#pragma GCC visibility pop
