// Rotations between the geocentric frames of the library, and their set-up.
//   GEO  geographic: z along the rotation axis, x through Greenwich.
//   MAG  centred dipole: z along the dipole axis through the northern
//        geomagnetic pole, y = (GEO z) x (MAG z) normalised, x completing.
//   SM   solar-magnetic: z along the dipole axis, y = dipole x sun direction,
//        x in the plane of the dipole and the sun, on the sun side.
//   GSM  solar-magnetospheric: x toward the sun, y as in SM, z completing.
// Positions are cartesian in any length unit; the rotations keep lengths.
// All arithmetic is 32-bit.
//
// The set-up is a FrameSetup, a plain value: the routines below fill it and
// rotate with it and keep nothing between calls.  DipoleFrame wraps one set-up
// for a generation, year, day and instant as an immutable value shared
// between threads.  The per-thread entry points of the older interface
// (recalc, geomag, magsm, smgsm, geodip with their shared block c1) are in
// port/frames.h.
#pragma once

#include <cstdint>

#include "base/generation.h"

namespace kolve {

// FrameSetup: the dipole axis and the solar-frame state of one set-up.
//   dipole part   st0, ct0, sl0, cl0: sines and cosines of the geographic
//                 colatitude and east longitude of the northern dipole
//                 pole; ctcl, stcl, ctsl, stsl their products; iy the year
//                 they are for (after clamping)
//   solar part    sfi, cfi: the MAG-to-SM rotation angle about the dipole
//                 axis; sps, cps, psi: the dipole tilt toward the sun; shi,
//                 chi, hi: the angle between GSM and the solar-ecliptic
//                 frame; xmut: magnetic local time of the MAG zero meridian
//                 (hours); a11..a33: the GEO-to-GSM rotation
struct FrameSetup {
  float st0 = 0, ct0 = 0, sl0 = 0, cl0 = 0;
  float ctcl = 0, stcl = 0, ctsl = 0, stsl = 0;
  float sfi = 0, cfi = 0, sps = 0, cps = 0;
  float shi = 0, chi = 0, hi = 0, psi = 0, xmut = 0;
  float a11 = 0, a21 = 0, a31 = 0, a12 = 0, a22 = 0, a32 = 0, a13 = 0, a23 = 0, a33 = 0;
  std::int32_t iy = 0;
};

// DipoleAxis: sines and cosines of the northern dipole pole's geographic
// colatitude (st0, ct0) and east longitude (sl0, cl0).
struct DipoleAxis {
  float st0, ct0, sl0, cl0;
};

// frame_year: the year the set-up of a generation uses for the calendar
// year iyr: iyr within legacy 1900..2015 (igrf14 1900..2030), else the
// nearer end.
//   threads   safe
int frame_year(Generation g, int iyr);

// set_up_dipole: the dipole part of a set-up.
//   given     g     generation of the degree-1 coefficients
//             iy    year, already within the generation's years (frame_year)
//             iday  day of the year (1 for 1 January; 0 gives the start of
//                   the year); the coefficients are interpolated at
//                   iy + iday/365
//   returned  s: iy and the dipole members; the solar members are left
//             alone.  legacy: the IGRF-11 coefficients between the
//             five-yearly epochs 1900..2010 (the weight of the epoch 1975
//             formed in 64 bits), from 2010 with the secular variation;
//             igrf14: the 14th generation between 1900 and 2025 (every
//             weight in 32 bits) and its 2025-30 secular variation
//   threads   safe (writes s only)
void set_up_dipole(Generation g, int iy, int iday, FrameSetup& s);

// set_up_solar: the solar part of a set-up from its dipole part.
//   given     s.iy and the dipole members of s; iday, ihour, min, isec the
//             day of the year and universal time
//   returned  the solar members of s
//   notes     the sun's position of sun (sun/sun.h); for the year 1900,
//             outside sun's span 1901..2099, the same day count (right for
//             1900 too, a common year with no leap day to count)
//   threads   safe (writes s only)
void set_up_solar(int iday, int ihour, int min, int isec, FrameSetup& s);

// geomag: rotates a vector between GEO and MAG with the dipole of s.
//   given     j >= 0: xgeo, ygeo, zgeo;  j < 0: xmag, ymag, zmag
//   returned  j >= 0: xmag, ymag, zmag;  j < 0: xgeo, ygeo, zgeo
//   threads   safe (reads s only)
void geomag(const FrameSetup& s, float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag,
            float& zmag, int j);

// magsm: rotates a vector between MAG and SM with the solar part of s.
//   given     j >= 0: xmag, ymag, zmag;  j < 0: xsm, ysm, zsm
//   returned  j >= 0: xsm, ysm, zsm;  j < 0: xmag, ymag, zmag
//   threads   safe
void magsm(const FrameSetup& s, float& xmag, float& ymag, float& zmag, float& xsm, float& ysm,
           float& zsm, int j);

// smgsm: rotates a vector between SM and GSM with the solar part of s.
//   given     j >= 0: xsm, ysm, zsm;  j < 0: xgsm, ygsm, zgsm
//   returned  j >= 0: xgsm, ygsm, zgsm;  j < 0: xsm, ysm, zsm
//   threads   safe
void smgsm(const FrameSetup& s, float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm,
           float& zgsm, int j);

// geodip: a latitude and longitude (degrees) on the sphere between the
// geographic (geocentric) frame and the dipole frame of s.
//   given     umr    degrees-to-radians factor (the library's 32-bit one is
//                    kGeodipDegToRad)
//             j > 0:  dla, dlo (dipole);  j <= 0: sla, slo (geographic)
//   returned  j > 0:  sla, slo;  j <= 0: dla, dlo.  Longitudes in 0..360,
//             latitudes in -90..90.
//   threads   safe
inline constexpr float kGeodipDegToRad = 0.0174532924f;  // 3.14159274f / 180.0f in 32 bits
void geodip(const FrameSetup& s, float umr, float& sla, float& slo, float& dla, float& dlo, int j);

// DipoleFrame: the set-up of the frames for a generation, year, day and
// (optionally) instant, an immutable value.
//   constructors  (g, year, day): the dipole part only, as recalc(year, day,
//                 25, 0, 0) makes it on a fresh thread (the solar members
//                 zero, has_solar() false); (g, year, day, hour, minute,
//                 second): the whole set-up of recalc for that universal
//                 time (hour 0..24).  A year outside the generation's tables
//                 is clamped (clamped(), year_used()); nothing is printed
//                 or raised.
//   methods       the rotations of the free routines above with this
//                 set-up, bit for bit those of recalc followed by geomag,
//                 magsm, smgsm or geodip on the older interface
//   threads       immutable; every method const and safe to call from many
//                 threads at once
class DipoleFrame {
 public:
  DipoleFrame(Generation g, int year, int day);
  DipoleFrame(Generation g, int year, int day, int hour, int minute, int second);

  Generation generation() const { return gen_; }
  int year() const { return year_; }
  int year_used() const { return setup_.iy; }
  bool clamped() const { return setup_.iy != year_; }
  int day() const { return day_; }
  bool has_solar() const { return solar_; }
  const FrameSetup& setup() const { return setup_; }
  DipoleAxis axis() const { return {setup_.st0, setup_.ct0, setup_.sl0, setup_.cl0}; }

  void geomag(float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag, float& zmag,
              int j) const {
    kolve::geomag(setup_, xgeo, ygeo, zgeo, xmag, ymag, zmag, j);
  }
  // magsm and smgsm need the solar part (has_solar()); without it they
  // rotate with its zero members.
  void magsm(float& xmag, float& ymag, float& zmag, float& xsm, float& ysm, float& zsm,
             int j) const {
    kolve::magsm(setup_, xmag, ymag, zmag, xsm, ysm, zsm, j);
  }
  void smgsm(float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm, float& zgsm,
             int j) const {
    kolve::smgsm(setup_, xsm, ysm, zsm, xgsm, ygsm, zgsm, j);
  }
  void geodip(float& sla, float& slo, float& dla, float& dlo, int j,
              float umr = kGeodipDegToRad) const {
    kolve::geodip(setup_, umr, sla, slo, dla, dlo, j);
  }

 private:
  Generation gen_;
  int year_;
  int day_;
  bool solar_;
  FrameSetup setup_;
};

}  // namespace kolve
