// The state of the main field model as plain values: the unit and ellipsoid
// constants, a prepared coefficient set, its degree-1 terms, the work area of
// the field synthesis and the weakest-field point of a trace.  The routines
// of the unit take them as arguments (mainfield/detail/core.h); FieldModel
// owns one prepared set, and the compatibility layer (src/port) keeps one of
// each per thread as the legacy shared blocks of the same names.
//
// Arrays are indexed from 1 as in the formulas (see base/onebased.h).
#pragma once

#include <array>
#include <cstdint>

#include "base/onebased.h"

namespace kolve {

// Unit and Earth-ellipsoid constants of the main field model.
struct igrf1 {
  float umr = 0.0f;    // degrees to radians
  float era = 0.0f;    // reference radius of the coefficients, km
  float aquad = 0.0f;  // square of the equatorial radius, km^2
  float bquad = 0.0f;  // square of the polar radius, km^2
};

// A coefficient set of the main field model, scaled for synthesis.
struct model {
  std::int32_t nmax = 0;   // maximum degree of the set
  float time = 0.0f;       // year of the preparation
  Array1<float, 196> g;    // g(1) = 0, then the scaled list values
  std::array<char, 13> name{};  // file name of the earlier epoch, blank-filled
};

// Degree-1 coefficients g(1,0), g(1,1), h(1,1) of the set, nT.
struct dipol {
  float ghi1 = 0.0f;
  float ghi2 = 0.0f;
  float ghi3 = 0.0f;
};

// Work area of the field synthesis: inverse coordinates of the last point
// and the recursion array.  narrow_only is a test switch: true makes the
// synthesis use its 4-lane form even where the 8-lane one could run (both
// give the same bits).
struct igrf2 {
  Array1<float, 3> xi;
  Array1<float, 196> h;
  bool narrow_only = false;
};

// Weakest-field position of a L-shell trace (dipole-frame inverse
// coordinates).
struct fidb0 {
  Array1<float, 3> sp;
};

// Everything a preparation (initize + feldcof) leaves for the synthesis,
// dip and L-shell routines.
struct PreparedField {
  struct igrf1 igrf1;
  struct model model;
  struct dipol dipol;
};

}  // namespace kolve
