#pragma once

#include <cstdint>
#include <initializer_list>

// Exact unsigned integer arithmetic. Products are formed in 64 bits before
// dividing and roundings never wrap; a division by zero gives 0; results are
// the low 32 bits.

// a rounded up to a multiple of m; 0 for m = 0 and when that multiple does
// not fit in 32 bits.
uint32_t RoundUpToMultiple(uint32_t a, uint32_t m);
// a rounded down to a multiple of m; 0 for m = 0.
uint32_t RoundDownToMultiple(uint32_t a, uint32_t m);
// (a * b) / c
uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c);
// (a * (b * c)) / d
uint32_t MulMulDiv(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// (a * b) / c rounded up
uint32_t MulDivCeil(uint32_t a, uint32_t b, uint32_t c);
// (a * b) / (c * d) rounded up, times d
uint32_t MulDivRoundUpToMultiple(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// (a * b) / (c * d) rounded down, times d
uint32_t MulDivRoundDownToMultiple(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// (a * b) / c rounded to nearest
uint32_t MulDivRound(uint32_t a, uint32_t b, uint32_t c);
// (a * b) >> s rounded to nearest; s is taken modulo 64
uint32_t MulShiftRound(uint32_t a, uint32_t b, uint32_t s);
// a / b rounded up
uint32_t DivCeil(uint32_t a, uint32_t b);
// a / (b * c) rounded up, times c
uint32_t DivRoundUpToMultiple(uint32_t a, uint32_t b, uint32_t c);
// a / (b * c) rounded down, times c
uint32_t DivRoundDownToMultiple(uint32_t a, uint32_t b, uint32_t c);
uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b);
// (a / gcd(a, b)) * b; 0 when a or b is 0 and when the multiple does not fit
// in 32 bits
uint32_t LeastCommonMultiple(uint32_t a, uint32_t b);
// The product of `numerators` divided by that of `denominators`, rounded up;
// both lists hold at least one value.
uint32_t ProductDivCeil(std::initializer_list<uint32_t> numerators, std::initializer_list<uint32_t> denominators);

// Logarithms of a fixed-point number x with n fractional bits, as signed
// fixed-point numbers with n fractional bits (fraction truncated).
// Log2Fixed: 0x7FFFFFFF for n = 0 or n > 31, 0x80000000 for x = 0; with
// n = 31 results outside [-1, 1) saturate to the int32 range.
int32_t Log2Fixed(uint32_t x, uint32_t n);
int32_t LnFixed(uint32_t x, uint32_t n);
int32_t Log10Fixed(uint32_t x, uint32_t n);
