// Arbitrary bytes as the content of a KOLVE coefficient file.  The reader
// must fill the array or throw the project's input exception; nothing else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "port/readkolvecof.h"
#include "fuzz_dir.h"
#include "base/input_error.h"
#include "port/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kolve::fuzz::enter_private_dir();
  kolve::fuzz::write_file("KOLVE_foF2_COEFFS_20160523_1200.ASC", data, size);
  std::ostringstream sink;
  kolve::rec::set_unit6(&sink);
  static std::array<float, 1064> ff;
  try {
    kolve::readkolvecof(0, 20160523, 1200, 1064, ff);
  } catch (const kolve::InputError&) {
  }
  kolve::rec::set_unit6(nullptr);
  return 0;
}
