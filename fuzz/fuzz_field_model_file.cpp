// Arbitrary bytes as the content of a field-model coefficient file.  The
// bytes become the main-field file of 2015; with the real secular-variation
// file beside it the whole preparation runs, and when it succeeds the field
// is synthesised once, so that an accepted degree that the synthesis cannot
// take shows up here.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_dir.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "base/input_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kolve::fuzz::enter_private_dir();
  static bool copied = false;
  if (!copied) {
    std::filesystem::copy_file(KOLVE_FUZZ_DATA_DIR "/igrf2015s.dat", "igrf2015s.dat",
                               std::filesystem::copy_options::overwrite_existing);
    copied = true;
  }
  kolve::fuzz::write_file("igrf2015.dat", data, size);

  // The reader alone, with its status.
  int nmax = 0, ier = 0;
  float erad = 0.0f;
  kolve::Array1<float, 196> gh;
  kolve::getshc("igrf2015.dat ", nmax, erad, gh, ier);

  // The whole preparation and one synthesis.
  try {
    float dimo = 0.0f;
    kolve::initize();
    kolve::feldcof(2016.6f, dimo);
    float bn, be, bd, bb;
    kolve::feldg(45.0f, 10.0f, 300.0f, bn, be, bd, bb);
  } catch (const kolve::InputError&) {
  }
  return 0;
}
