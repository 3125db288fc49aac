/*
 * Detects the processor's vector forms and combines them with KOLVE_SIMD into the kernels' default
 * form. Detection and choice are each cached in a function-local static, so a later change of the
 * variable shows in simd_request but not in chosen_simd_form. Off x86 both flags stay false, which
 * leaves scalar.
 */
#include "base/simd_form.h"

#include <cstdlib>

namespace kolve {

namespace {

struct CpuForms {
  bool avx2 = false;
  bool avx512 = false;
};

const CpuForms& cpu_forms() {
  static const CpuForms forms = [] {
    CpuForms f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.avx512 = __builtin_cpu_supports("avx512f") != 0;
#endif
    return f;
  }();
  return forms;
}

}  // namespace

bool simd_form_supported(SimdForm form) noexcept {
  switch (form) {
    case SimdForm::avx2:
      return cpu_forms().avx2;
    case SimdForm::avx512:
      return cpu_forms().avx512;
    case SimdForm::scalar:
      return true;
  }
  return false;
}

SimdForm widest_simd_form() noexcept {
  if (cpu_forms().avx512) return SimdForm::avx512;
  if (cpu_forms().avx2) return SimdForm::avx2;
  return SimdForm::scalar;
}

SimdRequest simd_request() {
  SimdRequest r;
  const char* v = std::getenv("KOLVE_SIMD");
  if (v == nullptr || *v == '\0') return r;
  r.set = true;
  r.text = v;
  r.known = true;
  if (r.text == "scalar") {
    r.form = SimdForm::scalar;
  } else if (r.text == "avx2") {
    r.form = SimdForm::avx2;
  } else if (r.text == "avx512") {
    r.form = SimdForm::avx512;
  } else {
    r.known = false;
  }
  return r;
}

SimdForm chosen_simd_form() noexcept {
  static const SimdForm form = [] {
    SimdRequest r;
    // Copying the value into a std::string may throw, and an exception leaving this noexcept
    // function would end the program.
    try {
      r = simd_request();
    } catch (...) {
      return widest_simd_form();
    }
    if (!r.set || !r.known) return widest_simd_form();
    // The asked form, or the widest below it that the processor has.
    if (r.form == SimdForm::avx512 && !cpu_forms().avx512) r.form = SimdForm::avx2;
    // Must follow the avx512 step: with neither form present, a request for avx512 becomes avx2
    // there and scalar here.
    if (r.form == SimdForm::avx2 && !cpu_forms().avx2) r.form = SimdForm::scalar;
    return r.form;
  }();
  return form;
}

}  // namespace kolve
