// Arbitrary bytes through the numeric conversions of the record layer: the
// fixed-field reader (first byte picks the implied decimals) and the
// free-format readers.  None may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int d = data[0] % 10;
  std::string_view field(reinterpret_cast<const char*>(data + 1), size - 1);
  float f = 0.0f;
  (void)kolve::rec::parse_fixed_real(field, d, f);
  std::int32_t i = 0;
  (void)kolve::rec::parse_free_int(field, i);
  (void)kolve::rec::parse_free_real(field, f);
  return 0;
}
