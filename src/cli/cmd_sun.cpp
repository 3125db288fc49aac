// kolve sun: sidereal time and solar position.
#include "cli/app.h"
#include "commands.h"
#include "sun/sun.h"

namespace kolve::cli {

namespace {
// Indexes into the options of kSunCommand, in the same order.
enum { o_year, o_doy, o_hour, o_minute, o_second };

bool leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Each field is checked before sun is called, because sun returns only its four results and no
// status that could be tested here.
void evaluate(const Invocation& inv, const Point& p, Emitter& em) {
  const int year = int_of(inv, p, o_year);
  const int doy = int_of(inv, p, o_doy);
  const int hour = int_of(inv, p, o_hour);
  const int minute = int_of(inv, p, o_minute);
  const int second = int_of(inv, p, o_second);
  // The ephemeris counts a leap day every fourth year, which is the
  // calendar only from 1901 to 2099.
  if (year < 1901 || year > 2099)
    throw PointError("year " + std::to_string(year) + " is outside 1901 to 2099 of the solar ephemeris");
  // The length of the year decides whether day 366 exists: it is accepted for 2024 and refused for
  // 2023. Within 1901 to 2099 the century rule never drops a leap day, as 2000 is divisible by
  // 400, so this agrees with the ephemeris.
  const int days = leap(year) ? 366 : 365;
  if (doy < 1 || doy > days)
    throw PointError("day of year " + std::to_string(doy) + " is outside 1 to " + std::to_string(days));
  if (hour < 0 || hour > 23) throw PointError("hour " + std::to_string(hour) + " is outside 0 to 23");
  if (minute < 0 || minute > 59)
    throw PointError("minute " + std::to_string(minute) + " is outside 0 to 59");
  // A leap second, written as 60, is refused.
  if (second < 0 || second > 59)
    throw PointError("second " + std::to_string(second) + " is outside 0 to 59");
  float gst = 0.0f, slong = 0.0f, srasn = 0.0f, sdec = 0.0f;
  sun(year, doy, hour, minute, second, gst, slong, srasn, sdec);
  em.row({Cell::real(gst), Cell::real(slong), Cell::real(srasn), Cell::real(sdec)});
}
}  // namespace

// Minute and second default to 0, so the headerless batch line "2024,60,12" means 29 February 2024
// at 12:00:00, unless the options set other values.
const Command kSunCommand = {
    "sun",
    "Greenwich sidereal time and the sun's position (radians)",
    "Greenwich mean sidereal time, ecliptic longitude, right ascension and declination\n"
    "of the sun for a universal time, from a low-precision analytic ephemeris (about\n"
    "0.01 degree) valid for the years 1901 to 2099.  All four results are in radians:\n"
    "gst, slong and srasn from 0 to 2 pi, sdec from about -0.41 to 0.41.",
    {
        {"year", Kind::integer, nullptr, "year, 1901 to 2099", true},
        {"doy", Kind::integer, nullptr, "day of the year, 1 for 1 January", true},
        {"hour", Kind::integer, nullptr, "hour of universal time, 0 to 23", true},
        {"minute", Kind::integer, "0", "minute, 0 to 59", true},
        {"second", Kind::integer, "0", "second, 0 to 59", true},
    },
    {{"gst"}, {"slong"}, {"srasn"}, {"sdec"}},
    nullptr,
    evaluate,
};

}  // namespace kolve::cli
