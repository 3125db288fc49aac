// The vector forms of the lane kernels (the block synthesis of the main
// field, the lane arctangent): 16 float lanes with AVX-512, 8 with AVX2, or
// one value after the other.  Every form gives the same bits; the choice is
// only one of speed.
#pragma once

#include <string>

namespace kolve {

enum class SimdForm { scalar, avx2, avx512 };

// simd_form_supported: whether the processor (and the system) runs a form;
// scalar always.  The look-up is made once.
//   threads   safe
bool simd_form_supported(SimdForm form) noexcept;

// The widest form the processor offers.
//   threads   safe
SimdForm widest_simd_form() noexcept;

// What the environment variable KOLVE_SIMD asks for.
//   set       false where KOLVE_SIMD is unset or empty
//   known     whether its value is one of "scalar", "avx2", "avx512"
//   form      the form it names (when known)
//   text      the value as given
struct SimdRequest {
  bool set = false;
  bool known = false;
  SimdForm form = SimdForm::scalar;
  std::string text;
};

// simd_request: KOLVE_SIMD as it is now.
//   threads   safe as getenv
SimdRequest simd_request();

// chosen_simd_form: the form that the kernels run when none is asked for:
// KOLVE_SIMD's form where it names one (a form the processor lacks gives
// the widest below it that it has), otherwise the widest form.  An unknown
// value is ignored here (the programs report it at start: see
// simd_request).  Read once, at the first call.
//   threads   safe
SimdForm chosen_simd_form() noexcept;

}  // namespace kolve
