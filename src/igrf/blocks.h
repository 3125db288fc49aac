// The shared blocks of the library.  Each block is one struct, named as the
// block, with one thread_local instance in namespace kolve::blk.  Within a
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

// Degrees-to-radians factor and pi as 32-bit floats.  Set by the example
// driver; the instance starts with the same values so that any thread may
// use the map series and geodip without a driver of its own.
struct const_ {
  float umr = 0.0174532924f;  // 3.14159274f / 180.0f in 32 bits
  float pi = 3.14159274f;
};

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

// Output channel of the getshc error line; 0 means none is written.
struct iounit {
  std::int32_t konsol = 0;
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

// Year and maximum degree of the built-in reference field used by the CGM
// routines.
struct iyr {
  std::int32_t iyr = 0;
};
struct nm {
  std::int32_t nm = 0;
};

// A third of the current tracing step, sign reversed.
struct a5 {
  float ds3 = 0.0f;
};

// The circle followed by the CGM latitude and longitude searches.
struct cgmgeo {
  float clat = 0.0f;
  bool cr360 = false;
  bool cr0 = false;
  float rh = 0.0f;
};

// Dipole and solar-frame state set up by recalc.
struct c1 {
  float st0 = 0, ct0 = 0, sl0 = 0, cl0 = 0;
  float ctcl = 0, stcl = 0, ctsl = 0, stsl = 0;
  float sfi = 0, cfi = 0, sps = 0, cps = 0;
  float shi = 0, chi = 0, hi = 0, psi = 0, xmut = 0;
  float a11 = 0, a21 = 0, a31 = 0, a12 = 0, a22 = 0, a32 = 0, a13 = 0, a23 = 0, a33 = 0;
  float ds3 = 0;  // unused
  std::int32_t k = 0;  // unused
  std::int32_t iy = 0;  // year of the last set-up, after clamping
  std::array<float, 8> ba{};  // unused
};

namespace blk {
inline thread_local struct const_ const_;
inline thread_local struct igrf1 igrf1;
inline thread_local struct model model;
inline thread_local struct dipol dipol;
inline thread_local struct iounit iounit;
inline thread_local struct igrf2 igrf2;
inline thread_local struct findrlat findrlat;
inline thread_local struct fidb0 fidb0;
inline thread_local struct iyr iyr;
inline thread_local struct nm nm;
inline thread_local struct a5 a5;
inline thread_local struct cgmgeo cgmgeo;
inline thread_local struct c1 c1;
}  // namespace blk

}  // namespace kolve
