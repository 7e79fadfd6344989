#include "capture/integer_utilities.h"

namespace {

uint32_t divide(uint64_t numerator, uint64_t denominator)
{
    return denominator == 0 ? 0 : static_cast<uint32_t>(numerator / denominator);
}

uint64_t wide(uint32_t value)
{
    return value;
}

// numerator / denominator rounded up, without forming a sum that could wrap.
uint64_t divideRoundingUp(uint64_t numerator, uint64_t denominator)
{
    return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

constexpr uint64_t kLargest32 = 0xFFFFFFFFu;

// x * 2^-31 in 64 bits with an arithmetic shift.
int32_t scaleByFraction31(int32_t value, int64_t fraction31)
{
    return static_cast<int32_t>((static_cast<int64_t>(value) * fraction31) >> 31);
}

} // namespace

uint32_t RoundUpToMultiple(uint32_t a, uint32_t m)
{
    if (m == 0)
        return 0;
    uint32_t remainder = a % m;
    if (remainder == 0)
        return a;
    // No multiple at or above a fits in 32 bits: no result, as for m = 0.
    uint64_t rounded = wide(a) + m - remainder;
    return rounded > kLargest32 ? 0 : static_cast<uint32_t>(rounded);
}

uint32_t RoundDownToMultiple(uint32_t a, uint32_t m)
{
    return m == 0 ? 0 : a - a % m;
}

uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c)
{
    return divide(wide(a) * b, c);
}

uint32_t MulMulDiv(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return divide(wide(a) * (wide(b) * c), d);
}

uint32_t MulDivCeil(uint32_t a, uint32_t b, uint32_t c)
{
    return c == 0 ? 0 : divide(wide(a) * b + c - 1, c);
}

uint32_t MulDivRoundUpToMultiple(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint64_t step = wide(c) * d;
    return step == 0 ? 0 : static_cast<uint32_t>(d * divideRoundingUp(wide(a) * b, step));
}

uint32_t MulDivRoundDownToMultiple(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint64_t step = wide(c) * d;
    return step == 0 ? 0 : static_cast<uint32_t>(d * ((wide(a) * b) / step));
}

uint32_t MulDivRound(uint32_t a, uint32_t b, uint32_t c)
{
    return divide(wide(a) * b + c / 2, c);
}

uint32_t MulShiftRound(uint32_t a, uint32_t b, uint32_t s)
{
    uint32_t shift = s % 64;
    uint64_t product = wide(a) * b;
    if (shift == 0)
        return static_cast<uint32_t>(product);
    // Adding half of the divisor could wrap 64 bits; the bit below the cut
    // decides the rounding just the same.
    uint64_t roundingBit = (product >> (shift - 1)) & 1;
    return static_cast<uint32_t>((product >> shift) + roundingBit);
}

uint32_t DivCeil(uint32_t a, uint32_t b)
{
    return b == 0 ? 0 : static_cast<uint32_t>(divideRoundingUp(a, b));
}

uint32_t DivRoundUpToMultiple(uint32_t a, uint32_t b, uint32_t c)
{
    uint64_t step = wide(b) * c;
    return step == 0 ? 0 : static_cast<uint32_t>(c * divideRoundingUp(a, step));
}

uint32_t DivRoundDownToMultiple(uint32_t a, uint32_t b, uint32_t c)
{
    uint64_t step = wide(b) * c;
    return step == 0 ? 0 : static_cast<uint32_t>(c * (a / step));
}

uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b)
{
    while (b != 0) {
        uint32_t remainder = a % b;
        a = b;
        b = remainder;
    }
    return a;
}

uint32_t LeastCommonMultiple(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return 0;
    // A multiple beyond 32 bits is no result, as for a zero operand.
    uint64_t multiple = wide(a / GreatestCommonDivisor(a, b)) * b;
    return multiple > kLargest32 ? 0 : static_cast<uint32_t>(multiple);
}

uint32_t ProductDivCeil(std::initializer_list<uint32_t> numerators, std::initializer_list<uint32_t> denominators)
{
    uint64_t p = 1;
    for (uint32_t value : numerators)
        p *= value;
    uint64_t q = 1;
    for (uint32_t value : denominators)
        q *= value;
    return q == 0 ? 0 : static_cast<uint32_t>(divideRoundingUp(p, q));
}

int32_t Log2Fixed(uint32_t x, uint32_t n)
{
    if (n == 0 || n > 31)
        return 0x7FFFFFFF;
    if (x == 0)
        return INT32_MIN;

    // 64-bit arithmetic keeps the doubled unit representable up to n = 31,
    // so every loop below ends.
    const uint64_t one = uint64_t{1} << n;
    const uint64_t two = uint64_t{2} << n;
    uint64_t value = x;
    int64_t result = 0;
    while (value < one) {
        value <<= 1;
        result -= static_cast<int64_t>(one);
    }
    while (value >= two) {
        value >>= 1;
        result += static_cast<int64_t>(one);
    }
    uint64_t bit = one >> 1;
    for (uint32_t step = 0; step < n; ++step) {
        value = (value * value) >> n;
        if (value >= two) {
            result += static_cast<int64_t>(bit);
            value >>= 1;
        }
        bit >>= 1;
    }
    // With 31 fractional bits only logarithms in [-1, 1) are representable;
    // the others saturate.
    if (result < INT32_MIN)
        return INT32_MIN;
    if (result > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(result);
}

int32_t LnFixed(uint32_t x, uint32_t n)
{
    return scaleByFraction31(Log2Fixed(x, n), 1488522236);
}

int32_t Log10Fixed(uint32_t x, uint32_t n)
{
    return scaleByFraction31(Log2Fixed(x, n), 646456993);
}
