// Shared blocks of the main field model: constants, the current
// coefficient set, the synthesis work area and the L-shell tracer state.
// Each block is one struct, named as the block, with one thread_local instance in namespace kolve::blk.  Within a
// thread a block behaves as process-wide state (every routine of that thread
// sees the same values); separate threads get separate blocks, so batches can
// run in parallel with results identical to a serial run.
//
// Arrays are indexed from 1 as in the formulas (see records/onebased.h).
#pragma once

#include <array>
#include <cstdint>

#include "records/onebased.h"

namespace kolve {

// Unit and Earth-ellipsoid constants of the main field model.
struct igrf1 {
  float umr = 0.0f;    // degrees to radians
  float era = 0.0f;    // reference radius of the coefficients, km
  float aquad = 0.0f;  // square of the equatorial radius, km^2
  float bquad = 0.0f;  // square of the polar radius, km^2
};

// The current coefficient set of the main field model, scaled for synthesis.
struct model {
  std::int32_t nmax = 0;   // maximum degree of the set
  float time = 0.0f;       // year of the last preparation
  Array1<float, 196> g;    // g(1) = 0, then the scaled list values
  std::array<char, 13> name{};  // file name of the earlier epoch, blank-filled
};

// Degree-1 coefficients g(1,0), g(1,1), h(1,1) of the current set, nT.
struct dipol {
  float ghi1 = 0.0f;
  float ghi2 = 0.0f;
  float ghi3 = 0.0f;
};

// Work area of the field synthesis: inverse coordinates of the last point
// and the recursion array.
struct igrf2 {
  Array1<float, 3> xi;
  Array1<float, 196> h;
};

// Fixed longitude (degrees east) and year of fmodip.
struct findrlat {
  float xlong = 0.0f;
  float year = 0.0f;
};

// Weakest-field position of the last L-shell trace (dipole-frame inverse
// coordinates).
struct fidb0 {
  Array1<float, 3> sp;
};

namespace blk {
inline thread_local struct igrf1 igrf1;
inline thread_local struct model model;
inline thread_local struct dipol dipol;
inline thread_local struct igrf2 igrf2;
inline thread_local struct findrlat findrlat;
inline thread_local struct fidb0 fidb0;
}  // namespace blk

}  // namespace kolve
