// kolve refield: the built-in reference field of the CGM routines.
#include "services/point_values.h"
#include "services/rows.h"
#include "commands.h"
#include "services/model_year.h"
#include "units.h"
#include "table_values.h"
#include "refield/reference_field.h"

namespace kolve::services {

namespace {
// These values index the point's inputs, so they must follow the order of the first five entries
// in the option list of kRefieldCommand; an option inserted among those needs its enumerator at
// the same place.
enum { o_year, o_degree, o_r, o_colat, o_lon };

// Gives one row per point. The checks on degree, r and colatitude run before the year is handled
// and the model fetched, so a bad point ends in its own error first.
void evaluate(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const int year = int_of(inv, p, o_year);
  const int degree = int_of(inv, p, o_degree);
  const float r = real_of(inv, p, o_r);
  const float colat = real_of(inv, p, o_colat);
  const float lon = real_of(inv, p, o_lon);
  if (degree < 0 || degree > 10)
    throw PointError("degree " + std::to_string(degree) + " is outside 0 to 10");
  // Written as a negated comparison so that a NaN fails too, which r <= 0 would let through. A
  // distance of 0.5, inside the Earth, passes.
  if (!(r > 0.0f)) throw PointError("distance r " + format_real(r) + " Earth radii is not positive");
  check_range(colat, 0.0f, 180.0f, "colatitude", "degrees");
  // year is const, so table_model below gets the year as entered, even where this call notes a
  // warning.
  use_calendar_year(inv, year, YearService::reference_field, em.year_notes());
  float br = 0.0f, bt = 0.0f, bf = 0.0f;
  const ReferenceField& field = table_model(inv.generation, year).reference_field();
  // Only the angles change unit: a colatitude of 90 goes in as about 1.5708, while r stays in
  // Earth radii.
  field.field(degree, r, radians(colat), radians(lon), br, bt, bf);
  em.row({Cell::real(br), Cell::real(bt), Cell::real(bf)});
}
}  // namespace

// The null pointer before evaluate is the slot where kolve series puts its prepare function;
// nothing is set up here, so evaluate leaves its Prepared argument unnamed.
const Command kRefieldCommand = {
    "refield",
    "field of the built-in reference field of the CGM routines (nT)",
    "Spherical components of the built-in reference field (degrees up to 10) of --model\n"
    "for the calendar year (the integer part of a decimal year, the year of a date):\n"
    "igrf14 1900 to 2030, legacy (IGRF-11) 1900 to 2015, a few years beyond clamped with\n"
    "a warning; at a geocentric point: br radial (outward), bt along colatitude\n"
    "(southward), bf east, nT.",
    {
        {"year", Kind::year, nullptr, kCalendarYearHelp, true},
        {"degree", Kind::integer, nullptr, "highest degree summed, 0 to 10", true},
        {"r", Kind::real, nullptr, "geocentric distance, Earth radii of 6371.2 km (> 0)", true},
        {"colat", Kind::real, nullptr, "geocentric colatitude, degrees, 0 to 180", true},
        {"lon", Kind::real, nullptr, "east longitude, degrees, any finite value (beyond +-1000 first reduced to 0..360)", true, false, nullptr, true},
        {"model", Kind::text, "igrf14", kTablesModelHelp, false, false, "SET"},
    },
    {
        {"br", "nT", "radial component of the reference field"},
        {"bt", "nT", "colatitude component of the reference field"},
        {"bf", "nT", "eastward component of the reference field"},
    },
    nullptr,
    evaluate,
};

}  // namespace kolve::services
