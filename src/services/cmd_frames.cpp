// kolve dipole and kolve geodip: the centred dipole of the frame set-up.
#include <cmath>

#include "services/point_values.h"
#include "services/rows.h"
#include "commands.h"
#include "services/model_year.h"
#include "services/times.h"
#include "units.h"
#include "table_values.h"
#include "frames/dipole_frame.h"

namespace kolve::services {

namespace {
// ---- dipole --------------------------------------------------------------
enum { d_year, d_doy };

void evaluate_dipole(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const int year = int_of(inv, p, d_year);
  // Without a day, the dipole of the very start of the year: the library's
  // day 0, the one its own rotations set up (the interpolation counts
  // day / 365 of the year).
  int doy = 0;
  if (p.v[d_doy].set) {
    doy = p.v[d_doy].i;
    check_day_of_year(doy, year);
  }
  use_calendar_year(inv, year, YearService::dipole, em.year_notes());
  // The dipole part of the set-up only, for the day.
  const DipoleAxis c = DipoleFrame(inv.generation, year, doy).axis();
  // The pole's colatitude and east longitude from their sines and cosines.
  const float colat = degrees_of(std::atan2(static_cast<double>(c.st0), static_cast<double>(c.ct0)));
  const float lon = degrees_of(std::atan2(static_cast<double>(c.sl0), static_cast<double>(c.cl0)));
  em.row({Cell::real(colat), Cell::real(lon)});
}

// ---- geodip ----------------------------------------------------------------
enum { g_lat, g_lon, g_year, g_inverse };

void evaluate_geodip(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  float lat = real_of(inv, p, g_lat);
  float lon = real_of(inv, p, g_lon);
  const int year = int_of(inv, p, g_year);
  check_latitude(lat, "latitude");
  use_calendar_year(inv, year, YearService::dipole, em.year_notes());
  // The dipole at the start of the year, as the frame rotations set it up.
  const DipoleFrame& frame = table_model(inv.generation, year).dipole_frame();
  float olat = 0.0f, olon = 0.0f;
  if (inv.has(g_inverse))
    frame.geodip(olat, olon, lat, lon, 1);  // dipole in, geographic out
  else
    frame.geodip(lat, lon, olat, olon, 0);  // geographic in, dipole out
  em.row({Cell::real(olat), Cell::real(olon)});
}
}  // namespace

const Command kDipoleCommand = {
    "dipole",
    "position of the northern pole of the centred dipole",
    "Colatitude and east longitude (degrees, longitude from -180 to 180) of the northern\n"
    "pole of the Earth's centred dipole, from the degree-1 coefficients of --model for the\n"
    "calendar year (the integer part of a decimal year, the year of a date) and --doy:\n"
    "igrf14 1900 to 2030, legacy (IGRF-11) 1900 to 2015, a few years beyond clamped with\n"
    "a warning.  Without --doy the dipole is that of the start of the year, the one the\n"
    "frame rotations (geodip, cgm) use.",
    {
        {"year", Kind::year, nullptr, kCalendarYearHelp, true},
        {"doy", Kind::integer, nullptr, "day of the year, 1 for 1 January, to 365 (366 in a leap year); the coefficients are interpolated at day/365 of the year (default: the start of the year)", true, true},
        {"model", Kind::text, "igrf14", kTablesModelHelp, false, false, "SET"},
    },
    {
        {"pole_colat", "degrees", "colatitude of the northern dipole pole"},
        {"pole_lon", "degrees_east", "longitude of the northern dipole pole"},
    },
    nullptr,
    evaluate_dipole,
};

const Command kGeodipCommand = {
    "geodip",
    "geocentric latitude/longitude to dipole coordinates, or back",
    "Converts a geocentric latitude and longitude (degrees) into the latitude and\n"
    "longitude of the centred-dipole frame of the calendar year (of --model, as for\n"
    "kolve dipole), or with --inverse a dipole latitude and longitude into geocentric\n"
    "ones.  Output longitudes lie in 0 to 360.",
    {
        {"lat", Kind::real, nullptr, "latitude, degrees north, -90 to 90 (dipole latitude with --inverse)", true},
        {"lon", Kind::real, nullptr, "longitude, degrees east (dipole longitude with --inverse), any finite value (beyond +-1000 first reduced to 0..360)", true, false, nullptr, true},
        {"year", Kind::year, nullptr, kCalendarYearHelp, true},
        {"inverse", Kind::flag, nullptr, "the input is in dipole coordinates; the output geocentric"},
        {"model", Kind::text, "igrf14", kTablesModelHelp, false, false, "SET"},
    },
    {
        {"lat", "degrees_north", "latitude in the output frame"},
        {"lon", "degrees_east", "longitude in the output frame"},
    },
    nullptr,
    evaluate_geodip,
};

}  // namespace kolve::services
