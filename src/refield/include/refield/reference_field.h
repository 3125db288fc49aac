// The built-in reference field of the CGM routines, with its Gauss
// coefficients compiled in, independent of the file-driven main field model:
// IGRF-11 (epochs 1900..2010 and the 2010-2015 secular variation) for the
// legacy generation, IGRF-14 truncated to degree 10 (epochs 1900..2025 and
// the 2025-2030 secular variation) for igrf14 (base/generation.h).
//
// A ReferenceField is the table of one generation prepared for one calendar
// year, an immutable value: build it once, share it between any number of
// threads.  The per-thread entry points igrf and igrf_trig of the older
// interface, which prepare and keep a table of their own, are in
// port/refield.h.
#pragma once

#include <cstdint>

#include "base/generation.h"

namespace kolve {

// ReferenceField: the reference field of a generation for a calendar year.
//   constructor  g     the generation of the tables
//                year  calendar year; outside the years of the tables
//                      (legacy 1900..2015, igrf14 1900..2030, after 2025
//                      from the secular variation) the nearer end is used;
//                      clamped() then says so.  Nothing is printed or raised:
//                      reporting a clamped year is the caller's business.
//   notes        the coefficients are those igrf prepares for the year (the
//                linear combination of two epochs, or the last epoch plus
//                the secular variation of degrees 1..8, converted from
//                Schmidt to Gauss normalisation), with the same recursion
//                factors, so field() gives igrf's bits.
//   threads      immutable after construction; every method is const and
//                safe to call from many threads at once
class ReferenceField {
 public:
  ReferenceField(Generation g, int year);

  Generation generation() const { return gen_; }
  // The year asked for, and the year whose coefficients are used.
  int year() const { return year_; }
  int year_used() const { return used_; }
  bool clamped() const { return used_ != year_; }

  // field: the field at a geocentric point.
  //   given     nm  highest degree summed, 0..10 (0 gives a zero field); a
  //                 value above 10 is summed to degree 10, the extent of the
  //                 tables
  //             r   geocentric distance, Earth radii of 6371.2 km (must be
  //                 positive)
  //             t   geocentric colatitude, rad
  //             f   east longitude, rad
  //   returned  br  radial component, positive outward, nT
  //             bt  colatitude component, positive southward, nT
  //             bf  east component, nT
  //   notes     within 1e-5 of the poles (sin t < 1e-5) the east component
  //             is the pole limit (derivative in place of P/sin t) with the
  //             sign of cos t
  void field(int nm, float r, float t, float f, float& br, float& bt, float& bf) const;

  // field_trig: field() from the cosines and sines of the angles, for
  // callers that have them already (the field-line step needs them again to
  // turn the field into cartesian components).
  //   given     nm, r  as for field
  //             c, s   cosine and sine of the colatitude t
  //             cf, sf cosine and sine of the east longitude f
  //   returned  br, bt, bf as for field; with c, s, cf, sf the float cos and
  //             sin of t and f the same bits as field(nm, r, t, f, ...)
  void field_trig(int nm, float r, float c, float s, float cf, float sf, float& br, float& bt,
                  float& bf) const;

  // Orders side by side in the Legendre recursion (11 used).
  static constexpr int kLanes = 12;

 private:
  Generation gen_;
  int year_;
  int used_;
  // Recursion factors, g and h by degree step: row j, lane m-1 holds the
  // value of order m and degree m + j (index n = m + j); 0 past n = 11.
  alignas(16) float rec_rows_[kLanes][kLanes] = {};
  alignas(16) float g_rows_[kLanes][kLanes] = {};
  alignas(16) float h_rows_[kLanes][kLanes] = {};
};

// reference_field_year: the year whose coefficients a generation uses for
// the calendar year iy (iy itself, or the nearer end of the tables).
//   threads   safe
int reference_field_year(Generation g, int iy);

}  // namespace kolve
