// What the tests of the fast CGM tables share: the model, a band table,
// the fill value and a great-circle distance computed independently of the
// code under test.
#pragma once

#include <cmath>

#include "cgm/cgm_model.h"
#include "cgmtables/cgm_tables.h"

namespace kolve::cgmtables_test {

inline constexpr float kFill = 999.99f;
inline constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Great-circle distance, degrees, in double.
inline double arc(double la1, double lo1, double la2, double lo2) {
  const double a = la1 * kDeg, b = la2 * kDeg, dl = (lo2 - lo1) * kDeg;
  const double x = std::cos(a) * std::cos(b) * std::cos(dl) + std::sin(a) * std::sin(b);
  const double y = std::hypot(std::cos(b) * std::sin(dl),
                              std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b) * std::cos(dl));
  return std::atan2(y, x) / kDeg;
}

inline const CgmModel& model() {
  static const CgmModel m(Generation::igrf14, 2026);
  return m;
}

// A table fine enough in longitude and height for the band (1 degree, 40
// km), coarse in latitude: neighbouring meridians often share the gap's
// edges, and the columns around many band points do not.  Built once per
// process.
inline const cgmtables::CgmTables& band_tables() {
  static const cgmtables::CgmTables t = [] {
    cgmtables::TableGrid g;
    g.lat_step = 5.0;
    g.lon_step = 1.0;
    g.heights = {300.0f, 340.0f};
    return cgmtables::CgmTables::build(model(), g, 5);
  }();
  return t;
}

}  // namespace kolve::cgmtables_test
