// The library's 32-bit arctangent against the C library's atanf and atan2f.
// On Debian 12's glibc 2.36 on x86-64, whose float arithmetic the routine
// follows operation by operation, every result must have the C library's
// bits (NaN payloads included); on any other C library the tests check the
// routine within 1 ulp of a double-precision atan / atan2 instead, and say
// so in their messages.  Then every lane form against the scalar form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "base/atan2f.h"

namespace kolve {
namespace {

std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }
float float_of(std::uint32_t b) { return std::bit_cast<float>(b); }

// Whether the C library here is the one the routine follows.
bool reference_library() {
#if defined(__GLIBC__) && defined(__x86_64__)
  static const bool ours = std::string(gnu_get_libc_version()) == "2.36";
  return ours;
#else
  return false;
#endif
}

// Distance in ulps between two finite floats (of either sign).
std::int64_t ulps_apart(float a, float b) {
  auto key = [](float v) {
    const std::int32_t i = std::bit_cast<std::int32_t>(v);
    return i < 0 ? std::int64_t{INT32_MIN} - i : std::int64_t{i};
  };
  const std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// got against the C library's value want, or (away from the reference
// library) against the double-precision value exact.  Returns "" when it
// holds, otherwise what is wrong.
std::string check(float got, float want, double exact) {
  if (reference_library()) {
    if (bits_of(got) == bits_of(want)) return "";
    return "not the C library's bits (glibc 2.36): got " + std::to_string(bits_of(got)) +
           ", atanf/atan2f " + std::to_string(bits_of(want));
  }
  if (std::isnan(exact)) return std::isnan(got) ? "" : "not a NaN where double gives one";
  const float e = static_cast<float>(exact);
  if (ulps_apart(got, e) <= 1) return "";
  return "more than 1 ulp from the double-precision value (not glibc 2.36): got " +
         std::to_string(got) + ", double " + std::to_string(exact);
}

// The floats where the routines change their path or the arithmetic its
// kind: zeros, subnormals, the normal range's ends, the bounds of the
// reduction ranges and their neighbours, infinities and NaNs of several
// payloads, both signs.
std::vector<float> special_values() {
  const std::uint32_t edges[] = {0x00000000u, 0x00000001u, 0x00000002u, 0x007fffffu, 0x00800000u,
                                 0x00800001u, 0x0d000000u, 0x30ffffffu, 0x31000000u, 0x3edfffffu,
                                 0x3ee00000u, 0x3f2fffffu, 0x3f300000u, 0x3f7fffffu, 0x3f800000u,
                                 0x3f800001u, 0x3f97ffffu, 0x3f980000u, 0x401bffffu, 0x401c0000u,
                                 0x4bffffffu, 0x4c000000u, 0x5e800000u, 0x7f7fffffu, 0x7f800000u,
                                 0x7f800001u, 0x7fa00000u, 0x7fc00000u, 0x7fc12345u, 0x7fffffffu};
  std::vector<float> v;
  for (std::uint32_t e : edges) {
    v.push_back(float_of(e));
    v.push_back(float_of(e | 0x80000000u));
  }
  for (float f : {0.5f, 1.5f, 2.0f, 3.0f, 1.0e-20f, 1.0e20f, 3.1415927f, 1.0e-38f, 1.0e38f})
    for (float s : {1.0f, -1.0f}) v.push_back(s * f);
  return v;
}

TEST(AtanFloat, EveryFloatOfADenseSweepAndTheEdges) {
  std::vector<float> xs = special_values();
  // Every 7th bit pattern: all exponents, all signs, NaN payloads, and the
  // mantissas of each binade densely.
  std::int64_t bad = 0;
  std::string first;
  const bool ref = reference_library();
  auto one = [&](float x) {
    const float got = atan_float(x), want = ::atanf(x);
    if (ref && bits_of(got) == bits_of(want)) return;
    const std::string why = check(got, want, std::atan(static_cast<double>(x)));
    if (!why.empty() && bad++ == 0) first = "x = " + std::to_string(bits_of(x)) + ": " + why;
  };
  for (float x : xs) one(x);
  for (std::uint64_t b = 0; b <= 0xffffffffu; b += 7) one(float_of(static_cast<std::uint32_t>(b)));
  EXPECT_EQ(bad, 0) << first;
}

// Pairs (y, x) of the kinds that take different paths: random bit patterns
// (all magnitudes and ratios, subnormals, infinities, NaNs), pairs of close
// exponents (ratios near 1, every reduction range), ratios past 2^60 and
// below 2^-60 either way, so that y / x overflows or underflows, and every
// pair of the special values.
struct Pairs {
  std::vector<float> y, x;
  void add(float a, float b) {
    y.push_back(a);
    x.push_back(b);
  }
};

Pairs make_pairs(std::size_t n) {
  Pairs p;
  const std::vector<float> s = special_values();
  for (float a : s)
    for (float b : s) p.add(a, b);
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<int> shift(-70, 70), big(-254, 254);
  auto near = [&](std::uint32_t base, int dexp) {
    std::int64_t e = static_cast<std::int64_t>((base >> 23) & 0xffu) + dexp;
    if (e < 0) e = 0;
    if (e > 254) e = 254;
    return (base & 0x807fffffu) | (static_cast<std::uint32_t>(e) << 23);
  };
  while (p.y.size() < n) {
    const std::uint32_t a = any(rng), b = any(rng);
    switch (p.y.size() % 4) {
      case 0:  // any two floats
        p.add(float_of(a), float_of(b));
        break;
      case 1:  // exponents within 70 of each other: every ratio path
        p.add(float_of(near(b, shift(rng)) ^ (a & 0x80000000u)), float_of(b));
        break;
      case 2:  // any exponents, finite
        p.add(float_of(near(a & 0x807fffffu, 127 + big(rng) / 2)),
              float_of(near(b & 0x807fffffu, 127 + big(rng) / 2)));
        break;
      default:  // x = 1 with any y: the library's shortcut to atanf
        p.add(float_of(a), 1.0f);
        break;
    }
  }
  return p;
}

TEST(Atan2Float, MillionsOfPairsOfEverySignMagnitudeAndRatio) {
  const Pairs p = make_pairs(6000000);
  std::int64_t bad = 0;
  std::string first;
  for (std::size_t i = 0; i < p.y.size(); ++i) {
    const float y = p.y[i], x = p.x[i];
    const std::string why = check(atan2_float(y, x), ::atan2f(y, x),
                                  std::atan2(static_cast<double>(y), static_cast<double>(x)));
    if (!why.empty() && bad++ == 0)
      first = "y = " + std::to_string(bits_of(y)) + ", x = " + std::to_string(bits_of(x)) +
              ": " + why;
  }
  EXPECT_EQ(bad, 0) << first;
}

// The values the C standard fixes, by hand: these hold on any library.
TEST(Atan2Float, AxesAndInfinitiesHaveTheStandardsValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float pi = 3.14159265358979f, half = pi / 2.0f, quarter = pi / 4.0f;
  struct Case {
    float y, x, want;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},        {-0.0f, 1.0f, -0.0f},      {0.0f, 0.0f, 0.0f},
      {-0.0f, 0.0f, -0.0f},      {0.0f, -0.0f, pi},         {-0.0f, -0.0f, -pi},
      {0.0f, -5.0f, pi},         {-0.0f, -5.0f, -pi},       {5.0f, 0.0f, half},
      {-5.0f, -0.0f, -half},     {inf, 3.0f, half},         {-inf, -3.0f, -half},
      {3.0f, inf, 0.0f},         {-3.0f, inf, -0.0f},       {3.0f, -inf, pi},
      {-3.0f, -inf, -pi},        {inf, inf, quarter},       {-inf, inf, -quarter},
      {inf, -inf, 3.0f * quarter}, {-inf, -inf, -3.0f * quarter},
      {1.0f, 1.0f, quarter},     {-1.0f, -1.0f, -3.0f * quarter},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bits_of(atan2_float(c.y, c.x)), bits_of(c.want)) << c.y << ", " << c.x;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(atan2_float(nan, 1.0f)));
  EXPECT_TRUE(std::isnan(atan2_float(0.0f, nan)));
  EXPECT_TRUE(std::isnan(atan_float(nan)));
  // The first NaN of (x, y), quieted.
  EXPECT_EQ(bits_of(atan2_float(float_of(0x7f800123u), float_of(0xffc00456u))), 0xffc00456u);
  EXPECT_EQ(bits_of(atan2_float(float_of(0x7f800123u), 2.0f)), 0x7fc00123u);
}

TEST(AtanLanes, EveryFormGivesTheScalarBits) {
  const Pairs p = make_pairs(200000);
  for (SimdForm form : {SimdForm::scalar, SimdForm::avx2, SimdForm::avx512}) {
    if (!simd_form_supported(form)) continue;
    // Lengths about the lane widths, so that the padded last block is met.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                          std::size_t{9}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                          p.y.size()}) {
      std::vector<float> out(n), out1(n);
      const std::span<const float> y(p.y.data(), n), x(p.x.data(), n);
      atan2_float_lanes(y, x, out, form);
      atan_float_lanes(y, out1, form);
      std::size_t bad = 0, bad1 = 0, at = 0, at1 = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (bits_of(out[i]) != bits_of(atan2_float(p.y[i], p.x[i])) && bad++ == 0) at = i;
        if (bits_of(out1[i]) != bits_of(atan_float(p.y[i])) && bad1++ == 0) at1 = i;
      }
      EXPECT_EQ(bad, 0u) << "atan2, form " << static_cast<int>(form) << ", n " << n << ", y "
                         << bits_of(p.y[at]) << ", x " << bits_of(p.x[at]);
      EXPECT_EQ(bad1, 0u) << "atan, form " << static_cast<int>(form) << ", n " << n << ", x "
                          << bits_of(p.y[at1]);
    }
    // In place: the result over the first argument.
    std::vector<float> y = p.y;
    atan2_float_lanes(y, p.x, y, form);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
      bad += bits_of(y[i]) != bits_of(atan2_float(p.y[i], p.x[i]));
    EXPECT_EQ(bad, 0u) << "in place, form " << static_cast<int>(form);
  }
}

}  // namespace
}  // namespace kolve
