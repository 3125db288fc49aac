// Fixtures shared by the tests of the CGM routines.
#pragma once

#include <cmath>
#include <string>

#include "port/detail/cgm_blocks.h"
#include "port/units.h"
#include "support/test_support.h"

namespace kolve::test {

// Fill values of the CGM routines.
inline constexpr float kFill = 999.99f;       // angle, coordinate, distance
inline constexpr float kFillTime = 99.99f;    // time in hours
inline constexpr float kFillField = 99999.0f; // field intensity
// A point 300 km above the Earth, in Earth radii.
inline const float kRh300 = (300.0f + 6371.2f) / 6371.2f;
inline constexpr double kDeg = M_PI / 180.0;

// A temporary working directory for message unit 7; the unit is closed
// before the directory goes.
class Unit7Dir {
 public:
  ~Unit7Dir() { rec::close_unit7(); }
  std::string messages() {
    rec::close_unit7();
    return dir_.exists(rec::kUnit7FileName) ? dir_.read_file(rec::kUnit7FileName) : std::string();
  }
  bool has_file() const { return dir_.exists(rec::kUnit7FileName); }

 private:
  ScopedWorkDir dir_;
};

// Year and full degree of the reference field, as the CGM driver sets them.
inline void set_reference(int year) {
  blk::iyr.iyr = year;
  blk::nm.nm = 10;
}

// Difference of two longitudes folded into -180..180 degrees.
inline double lon_diff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

}  // namespace kolve::test
