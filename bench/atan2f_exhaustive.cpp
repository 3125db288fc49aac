// Every float through the library's arctangent: atan_float(x) against the C
// library's atanf(x), atan2_float(y, 1) and atan2_float(y, -1) against
// atan2f, and the AVX2 and AVX-512 lane forms (those the processor has)
// against the scalar form, for all 2^32 bit patterns.  A plain program run by hand (it takes a few minutes); it
// prints the number of differing results of each check and exits 1 if any.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/atan2f.h"

int main() {
  using kolve::SimdForm;
  std::vector<SimdForm> forms;
  for (SimdForm f : {SimdForm::avx2, SimdForm::avx512})
    if (kolve::simd_form_supported(f)) forms.push_back(f);
  std::uint64_t bad_atan = 0, bad_pos = 0, bad_neg = 0, bad_lanes = 0, bad_lanes2 = 0;
  const std::size_t chunk = 1u << 20;
  std::vector<float> x(chunk), one(chunk, 1.0f), out(chunk), out2(chunk);
  std::vector<std::uint32_t> s(chunk), p(chunk);
  for (std::uint64_t base = 0; base <= 0xffffffffu; base += chunk) {
    for (std::size_t i = 0; i < chunk; ++i) {
      const float v = std::bit_cast<float>(static_cast<std::uint32_t>(base + i));
      x[i] = v;
      s[i] = std::bit_cast<std::uint32_t>(kolve::atan_float(v));
      p[i] = std::bit_cast<std::uint32_t>(kolve::atan2_float(v, 1.0f));
    }
    for (SimdForm form : forms) {
      kolve::atan_float_lanes(x, out, form);
      kolve::atan2_float_lanes(x, one, out2, form);
      for (std::size_t i = 0; i < chunk; ++i) {
        bad_lanes += s[i] != std::bit_cast<std::uint32_t>(out[i]);
        bad_lanes2 += p[i] != std::bit_cast<std::uint32_t>(out2[i]);
      }
    }
    for (std::size_t i = 0; i < chunk; ++i) {
      const float v = x[i];
      bad_atan += s[i] != std::bit_cast<std::uint32_t>(::atanf(v));
      bad_pos += p[i] != std::bit_cast<std::uint32_t>(::atan2f(v, 1.0f));
      bad_neg += std::bit_cast<std::uint32_t>(kolve::atan2_float(v, -1.0f)) !=
                 std::bit_cast<std::uint32_t>(::atan2f(v, -1.0f));
    }
  }
  std::printf("lane forms checked: %zu (AVX2, AVX-512 as available)\n", forms.size());
  std::printf("atan_float(x) != atanf(x):              %llu of 2^32\n",
              static_cast<unsigned long long>(bad_atan));
  std::printf("atan2_float(y, 1) != atan2f(y, 1):      %llu of 2^32\n",
              static_cast<unsigned long long>(bad_pos));
  std::printf("atan2_float(y, -1) != atan2f(y, -1):    %llu of 2^32\n",
              static_cast<unsigned long long>(bad_neg));
  std::printf("atan lanes != atan_float:               %llu of 2^32 (forms summed)\n",
              static_cast<unsigned long long>(bad_lanes));
  std::printf("atan2 lanes (y, 1) != atan2_float(y, 1): %llu of 2^32 (forms summed)\n",
              static_cast<unsigned long long>(bad_lanes2));
  return bad_atan + bad_pos + bad_neg + bad_lanes + bad_lanes2 == 0 ? 0 : 1;
}
