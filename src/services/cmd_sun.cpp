// kolve sun: sidereal time and solar position.
#include <cmath>

#include "services/point_values.h"
#include "services/rows.h"
#include "commands.h"
#include "services/numbers.h"
#include "services/times.h"
#include "sun/sun.h"

namespace kolve::services {

namespace {
enum { o_year, o_doy, o_hour, o_minute, o_second };

void evaluate(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const int year = int_of(inv, p, o_year);
  const int doy = int_of(inv, p, o_doy);
  const float hours = real_of(inv, p, o_hour);
  const int minute = int_of(inv, p, o_minute);
  const int second = int_of(inv, p, o_second);
  // The ephemeris counts a leap day every fourth year, which is the
  // calendar only from 1901 to 2099.
  if (year < 1901 || year > 2099)
    throw PointError("year " + std::to_string(year) + " is outside 1901 to 2099 of the solar ephemeris",
                     o_year);
  check_day_of_year(doy, year);
  if (!(hours >= 0.0f && hours < 24.0f))
    throw PointError("hour " + format_real(hours) + " is outside 0 to 24 (24 excluded)", o_hour);
  if (minute < 0 || minute > 59)
    throw PointError("minute " + std::to_string(minute) + " is outside 0 to 59", o_minute);
  if (second < 0 || second > 59)
    throw PointError("second " + std::to_string(second) + " is outside 0 to 59", o_second);
  // The ephemeris counts whole seconds (hour times 3600 plus minute times
  // 60 plus second): a fractional hour is rounded to the nearest second and
  // split, so that a whole hour makes the same call as an integer one.  An
  // hour just below 24 may round to 24:00, which the ephemeris counts as
  // the next midnight.
  const long secs = std::lround(static_cast<double>(hours) * 3600.0);
  const int hour = static_cast<int>(secs / 3600);
  const int extra_min = static_cast<int>(secs / 60 % 60);
  const int extra_sec = static_cast<int>(secs % 60);
  float gst = 0.0f, slong = 0.0f, srasn = 0.0f, sdec = 0.0f;
  sun(year, doy, hour, minute + extra_min, second + extra_sec, gst, slong, srasn, sdec);
  em.row({Cell::real(gst), Cell::real(slong), Cell::real(srasn), Cell::real(sdec)});
}
}  // namespace

const Command kSunCommand = {
    "sun",
    "Greenwich sidereal time and the sun's position (radians)",
    "Greenwich mean sidereal time, ecliptic longitude, right ascension and declination\n"
    "of the sun for a universal time, from a low-precision analytic ephemeris (about\n"
    "0.01 degree) valid for the years 1901 to 2099.  All four results are in radians:\n"
    "gst, slong and srasn from 0 to 2 pi, sdec from about -0.41 to 0.41.",
    {
        {"year", Kind::integer, nullptr, "year, 1901 to 2099", true},
        {"doy", Kind::integer, nullptr, kDayOfYearHelp, true},
        {"hour", Kind::real, nullptr, "hour of universal time, 0 to 24 (excluded), fractions allowed (12.5 is 12:30)", true},
        {"minute", Kind::integer, "0", "minute, 0 to 59", true},
        {"second", Kind::integer, "0", "second, 0 to 59", true},
    },
    {
        {"gst", "radians", "Greenwich mean sidereal time"},
        {"slong", "radians", "ecliptic longitude of the sun"},
        {"srasn", "radians", "right ascension of the sun"},
        {"sdec", "radians", "declination of the sun"},
    },
    nullptr,
    evaluate,
    nullptr,
    false,
    "analytic solar ephemeris",
};

}  // namespace kolve::services
