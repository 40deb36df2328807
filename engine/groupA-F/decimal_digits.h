// The digit arithmetic of the decimal members of groups A to F: what a
// nibble counts for as a digit, and sums over all the digits of a field at
// once, one byte per digit in a word: on fields of decimal digits (0 to 9)
// as plain word arithmetic with a bias, on fields with a nibble above 9 by
// each nibble's digit value.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/fields.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// What a nibble counts for as a decimal digit. A to F count as 2 to 7, so
// every digit that decimal arithmetic writes back is 0 to 9.
inline constexpr uint8_t DecimalDigitValue[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6, 7};

// Decimal arithmetic over a field takes all its digits at once, one byte
// each in a word (nibble k in byte k): 64 bits where the field ends by
// nibble 7, else 128. The field is a mask of 0xFF bytes. The digit by digit
// path, the moves and the tests take 128 bits as the compiler's number
// (DigitWord); the whole-field arithmetic as a DigitPair (DigitSumWord).
using DigitWord128 = unsigned __int128;

template <Field F>
inline constexpr bool WithinEightNibbles = F == Field::A || F == Field::X || F == Field::XS || F == Field::B;

template <Field F>
using DigitWord = std::conditional_t<WithinEightNibbles<F>, uint64_t, DigitWord128>;

// Sixteen nibble bytes as two words, the low one first, taken as one
// number: the host adds and subtracts them with its carry, where the
// compiler's own 128-bit numbers take the threaded loop more registers than
// it has.
struct DigitPair {
    uint64_t Low = 0;
    uint64_t High = 0;
};

template <Field F>
using DigitSumWord = std::conditional_t<WithinEightNibbles<F>, uint64_t, DigitPair>;

// a + b or a - b, and whether it wrapped past the top of the pair: the
// host's add and subtract with carry, as instructions of their own, for the
// compiler keeps neither its own 128-bit numbers nor a carry flag between
// its adds in registers across the threaded loop.
[[gnu::always_inline]] inline DigitPair SumOf(DigitPair a, DigitPair b, bool& wrapped)
{
#if defined(__x86_64__)
    __asm__("addq %[bLow], %[aLow]\n\tadcq %[bHigh], %[aHigh]"
            : [aLow] "+&r"(a.Low), [aHigh] "+r"(a.High), "=@ccc"(wrapped)
            : [bLow] "m"(b.Low), [bHigh] "m"(b.High));
    return a;
#else
    const uint64_t low = a.Low + b.Low;
    const uint64_t carry = low < a.Low;
    const uint64_t high = a.High + b.High + carry;
    wrapped = high < a.High || (carry && high == a.High);
    return {low, high};
#endif
}

[[gnu::always_inline]] inline DigitPair DifferenceOf(DigitPair a, DigitPair b, bool& wrapped)
{
#if defined(__x86_64__)
    __asm__("subq %[bLow], %[aLow]\n\tsbbq %[bHigh], %[aHigh]"
            : [aLow] "+&r"(a.Low), [aHigh] "+r"(a.High), "=@ccc"(wrapped)
            : [bLow] "m"(b.Low), [bHigh] "m"(b.High));
    return a;
#else
    const uint64_t borrow = a.Low < b.Low;
    wrapped = a.High < b.High || (borrow && a.High == b.High);
    return {a.Low - b.Low, a.High - b.High - borrow};
#endif
}

[[gnu::always_inline]] constexpr DigitPair operator&(DigitPair a, DigitPair b)
{
    return {a.Low & b.Low, a.High & b.High};
}

[[gnu::always_inline]] constexpr DigitPair operator|(DigitPair a, DigitPair b)
{
    return {a.Low | b.Low, a.High | b.High};
}

[[gnu::always_inline]] constexpr DigitPair operator~(DigitPair a)
{
    return {~a.Low, ~a.High};
}

[[gnu::always_inline]] constexpr bool operator==(DigitPair a, DigitPair b)
{
    return ((a.Low ^ b.Low) | (a.High ^ b.High)) == 0;
}

[[gnu::always_inline]] inline DigitPair operator-(DigitPair a, DigitPair b)
{
    bool wrapped;
    return DifferenceOf(a, b, wrapped);
}

// A wide word's halves, and the word from them.
[[gnu::always_inline]] constexpr uint64_t LowHalf(DigitPair w)
{
    return w.Low;
}

[[gnu::always_inline]] constexpr uint64_t HighHalf(DigitPair w)
{
    return w.High;
}

[[gnu::always_inline]] constexpr uint64_t LowHalf(DigitWord128 w)
{
    return static_cast<uint64_t>(w);
}

[[gnu::always_inline]] constexpr uint64_t HighHalf(DigitWord128 w)
{
    return static_cast<uint64_t>(w >> 64);
}

template <typename Word>
[[gnu::always_inline]] constexpr Word FromHalves(uint64_t low, uint64_t high)
{
    if constexpr (std::is_same_v<Word, DigitPair>)
        return {low, high};
    else
        return Word{high} << 64 | low;
}

// The value 1 in the field's lowest byte, half by half.
constexpr DigitPair FieldUnit(DigitPair field)
{
    return field.Low != 0 ? DigitPair{field.Low & (0 - field.Low), 0} : DigitPair{0, field.High & (0 - field.High)};
}

template <typename Word>
constexpr Word RepeatByte(uint8_t byte)
{
    if constexpr (std::is_same_v<Word, DigitPair>) {
        return {RepeatByte<uint64_t>(byte), RepeatByte<uint64_t>(byte)};
    } else {
        Word word = 0;
        for (unsigned k = 0; k < sizeof(Word); ++k)
            word = word << 8 | byte;
        return word;
    }
}

template <typename Word>
inline Word LoadDigits(const NibbleRegister& r)
{
    Word word;
    std::memcpy(&word, r.Nibbles, sizeof word);
    return word;
}

// What a field's nibble bytes are checked against before its arithmetic
// takes all its digits at once (AllDigits): a byte above Largest holds no
// decimal digit, and Bias added to a byte sets its bit 7 from there on. Each
// passes the digits 0 to 9; SetEveryFieldByDigit (the tests, the
// differential fuzz target) lets no nibble pass, so that every field goes
// digit by digit, to run that way beside the whole-field one.
struct DigitCheck {
    alignas(16) int8_t Largest[16];
    uint64_t Bias;
};
extern DigitCheck DigitBounds;
void SetEveryFieldByDigit(bool every);

// Each byte of a word of nibble bytes with bit 7 set where it holds no
// digit. The bias carries out of no byte, so a wide word takes it half by
// half, which no carry joins.
template <typename Word>
[[gnu::always_inline]] inline Word NonDigitBytes(Word x)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t))
        return FromHalves<Word>(LowHalf(x) + DigitBounds.Bias, HighHalf(x) + DigitBounds.Bias);
    else
        return x + DigitBounds.Bias;
}

#if defined(__SSE2__)
// The field's nibble bytes whose larger in x and y is above Largest, one bit
// a byte: all sixteen at once.
template <typename Word>
[[gnu::always_inline]] inline int NonDigitByteBits(Word field, const void* x, const void* y)
{
    const __m128i larger = _mm_max_epu8(_mm_loadu_si128(static_cast<const __m128i*>(x)),
                                        _mm_loadu_si128(static_cast<const __m128i*>(y)));
    const __m128i above =
        _mm_cmpgt_epi8(larger, _mm_load_si128(reinterpret_cast<const __m128i*>(DigitBounds.Largest)));
    const __m128i bytes =
        _mm_set_epi64x(static_cast<long long>(HighHalf(field)), static_cast<long long>(LowHalf(field)));
    return _mm_movemask_epi8(_mm_and_si128(above, bytes));
}
#endif

// Whether every byte of the field holds a decimal digit, in the nibble
// bytes at x and at y (a word of Word from each). Sixteen bytes are
// compared at once where the host has SSE2.
template <typename Word>
[[gnu::always_inline]] inline bool AllDigits(Word field, const void* x, const void* y)
{
#if defined(__SSE2__)
    if constexpr (sizeof(Word) > sizeof(uint64_t))
        return NonDigitByteBits(field, x, y) == 0;
#endif
    Word xWord, yWord;
    std::memcpy(&xWord, x, sizeof xWord);
    std::memcpy(&yWord, y, sizeof yWord);
    return ((NonDigitBytes(xWord) | NonDigitBytes(yWord)) & field & RepeatByte<Word>(0x80)) == Word{};
}

template <typename Word>
[[gnu::always_inline]] inline bool AllDigits(Word field, const void* x)
{
    return AllDigits(field, x, x);
}

// The whole-field arithmetic of the decimal cores (add_subtract.h,
// shifts.h) on words of digits 0 to 9, a byte each. A sum starts each digit
// of the field from 0xF6 (AddDigitBias), so that a byte carries into the
// next exactly when its digits reach ten, and then holds the digit left over
// (0 to 9); one that did not carry holds its digit plus 0xF6. A plain
// difference of digits leaves a byte that borrowed as its digit (the
// difference plus ten) plus 0xF6, and one that did not as the digit.
// SettleDigits takes the 0xF6 back from each byte that has bit 7 set, and
// the carry or borrow out of the field is that bit of the field's top digit
// (TopDigitMark), or where the field ends with the word, the word's own
// carry or borrow. The largest value of a field (FieldFull) is all nines.
//
// Nothing below the field's lowest byte reaches it: the bias goes to the
// field's bytes only and two nibbles sum to at most 30, a difference clears
// its subtrahend's bytes below the field (FieldAndAbove), and the
// complements mask their operand. So a sum and a minuend need no mask. The
// bytes above the field hold whatever the arithmetic leaves there, which
// the merge drops; none of it reaches down.
//
// x with the bias added: no byte of x is above 15, nor of the field above
// 9, so none carries, and a wide word takes it half by half.
template <typename Word>
[[gnu::always_inline]] constexpr Word AddDigitBias(Word x, Word field)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t))
        return FromHalves<Word>(AddDigitBias(LowHalf(x), LowHalf(field)), AddDigitBias(HighHalf(x), HighHalf(field)));
    else
        return x + (field & RepeatByte<Word>(0xF6));
}

// A byte that has bit 7 set within the field is at least 0xF6: taking 0xF6
// from it borrows from no other byte. Below the field no byte has bit 7
// set; above it one may borrow from the next, which the merge drops too. A
// wide word settles its sixteen bytes at once, as a vector of bytes (the
// compilers' vector extension: the host's vector instructions where it has
// them, else byte by byte).
using ByteVector = int8_t __attribute__((vector_size(16)));
using HalvesVector = uint64_t __attribute__((vector_size(16)));

template <typename Word>
[[gnu::always_inline]] inline Word SettleDigits(Word t)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t)) {
        const ByteVector bytes = reinterpret_cast<ByteVector>(HalvesVector{LowHalf(t), HighHalf(t)});
        const HalvesVector settled =
            reinterpret_cast<HalvesVector>(bytes - ((bytes < 0) & static_cast<int8_t>(0xF6)));
        return FromHalves<Word>(settled[0], settled[1]);
    } else {
        return t - ((t >> 7) & RepeatByte<Word>(0x01)) * 0xF6;
    }
}

// The bytes of the field and all above it: a subtrahend's, which reach the
// field from below if not cleared.
template <typename Word>
[[gnu::always_inline]] constexpr Word FieldAndAbove(Word field)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t))
        return LowHalf(field) != 0 ? FromHalves<Word>(FieldAndAbove(LowHalf(field)), ~uint64_t{0})
                                   : FromHalves<Word>(0, FieldAndAbove(HighHalf(field)));
    else
        return 0 - (field & (0 - field));
}

// Bit 7 of the field's top byte: its highest bit, for the field is a run of
// 0xFF bytes.
template <typename Word>
[[gnu::always_inline]] constexpr Word TopDigitMark(Word field)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t))
        return HighHalf(field) != 0 ? FromHalves<Word>(0, TopDigitMark(HighHalf(field)))
                                    : FromHalves<Word>(TopDigitMark(LowHalf(field)), 0);
    else
        return field & ~(field >> 1);
}

// Whether the field's top digit in t has its mark clear: the host's bit
// test, as an instruction of its own, for the compiler shifts, flips and
// masks a bit that it stores.
template <typename Word>
[[gnu::always_inline]] inline bool TopDigitClear(Word t, Word field)
{
    if constexpr (sizeof(Word) > sizeof(uint64_t)) {
        return (t & TopDigitMark(field)) == Word{};
    } else {
#if defined(__x86_64__)
        bool clear;
        const uint64_t bit = 63 - __builtin_clzll(field);
        __asm__("btq %[bit], %[t]" : "=@ccnc"(clear) : [t] "r"(t), [bit] "Jr"(bit));
        return clear;
#else
        return (t & TopDigitMark(field)) == 0;
#endif
    }
}

template <bool Decimal, typename Word>
[[gnu::always_inline]] constexpr Word FieldFull(Word field)
{
    if constexpr (Decimal)
        return field & RepeatByte<Word>(0x09);
    else
        return field;
}

// The field's bytes, nibbles lo to hi.
template <typename Word>
constexpr Word DigitFieldMask(unsigned lo, unsigned hi)
{
    const Word upTo = hi + 1 >= sizeof(Word) ? ~Word{0} : (Word{1} << (8 * (hi + 1))) - 1;
    return upTo & ~((Word{1} << (8 * lo)) - 1);
}

// Every nibble by its digit value: 10 to 15 lose 8. A nibble's byte plus
// 0x76 reaches bit 7 exactly from 10 on.
template <typename Word>
inline Word DigitValues(Word nibbles)
{
    const Word atLeastTen = ((nibbles + RepeatByte<Word>(0x76)) >> 7) & RepeatByte<Word>(0x01);
    return nibbles - (atLeastTen << 3);
}

// The digit sum of x and y (digits 0 to 9 in the field, 0 outside) plus
// carryIn at the field's lowest digit. Each field byte starts from 0xF6, so
// it carries into the next exactly when its digits reach ten, and then holds
// the digit left over; a byte that did not carry still has its bit 7 set and
// gives the 0xF6 back. Returns the field's digits; carryOut is the carry out
// of its highest digit.
template <typename Word>
inline Word DecimalFieldSum(Word x, Word y, unsigned carryIn, Word field, unsigned lo, unsigned hi,
                            unsigned& carryOut)
{
    const Word total = x + y + (field & RepeatByte<Word>(0xF6)) + (Word{carryIn} << (8 * lo));
    const Word kept = (total >> 7) & RepeatByte<Word>(0x01) & field; // no carry out of these bytes
    carryOut = static_cast<unsigned>((total >> (8 * hi + 7)) & 1) ^ 1;
    return (total - kept * 0xF6) & field;
}

template <typename Word>
inline void SetDigits(NibbleRegister& r, Word word)
{
    std::memcpy(r.Nibbles, &word, sizeof word);
}

// Writes the field's bytes of digits into the register; the others stay.
template <typename Word>
inline void StoreDigits(NibbleRegister& r, Word field, Word digits)
{
    SetDigits(r, (LoadDigits<Word>(r) & ~field) | (digits & field));
}

// A field's bytes over the nibble bytes, which P and WP take from P.
template <Field F>
inline DigitWord<F> DigitFieldOf()
{
    return DigitFieldMask<DigitWord<F>>(FieldLow<F>(), FieldHigh<F>());
}

template <Field F>
inline DigitSumWord<F> DigitSumFieldOf()
{
    if constexpr (WithinEightNibbles<F>) {
        return DigitFieldOf<F>();
    } else {
        const DigitWord128 field = DigitFieldOf<F>();
        return {LowHalf(field), HighHalf(field)};
    }
}

} // namespace korvane
#pragma GCC visibility pop
