#include "engine/groupA-F/decimal_digits.h"

namespace korvane {

namespace {

constexpr DigitCheck Digits(int8_t largest, uint8_t bias)
{
    DigitCheck check{};
    for (int8_t& byte : check.Largest)
        byte = largest;
    check.Bias = RepeatByte<uint64_t>(bias);
    return check;
}

// 0x76 takes 10 to bit 7. Every nibble is above -1 as a signed byte, and
// 0x80 sets bit 7 of every nibble.
constexpr DigitCheck DigitsPass = Digits(9, 0x76);
constexpr DigitCheck NoNibblePasses = Digits(-1, static_cast<uint8_t>(0x80));

} // namespace

DigitCheck DigitBounds = DigitsPass;

void SetEveryFieldByDigit(bool every)
{
    DigitBounds = every ? NoNibblePasses : DigitsPass;
}

} // namespace korvane
