// Dates and times as users write them on the kolve command line (the
// calendar itself is the library's, base/calendar.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/calendar.h"

namespace kolve::services {

using kolve::DateTime;

// A calendar date, either YYYYMMDD ("20160523") or ISO 8601 YYYY-MM-DD
// ("2016-05-23"), years 1000 to 9999.  False unless the text is exactly one
// of these and names a day of the Gregorian calendar.
bool parse_date(std::string_view s, int& year, int& month, int& day);

// A time of day in whole minutes, either HHMM ("1200", "0930") or ISO 8601
// HH:MM or HH:MM:00 ("12:00", "9:30" is refused: two digits each), 00:00 to
// 23:59.  False otherwise.
bool parse_time_of_day(std::string_view s, int& hour, int& minute);

// Days from 1 January 1970 to a date of the Gregorian calendar (negative
// before it), by the library's calendar (base/calendar.h: its leap years and
// day of the year).  Thread safe.
long days_from_civil(int year, int month, int day);

// The date and time (UTC, to the microsecond) of an
// instant in microseconds since 1970-01-01 00:00 UTC (negative before it),
// the inverse of days_from_civil on the same calendar.  Thread safe.
DateTime date_time_of_instant(std::int64_t us);

// The instant in microseconds since 1970-01-01 00:00 UTC of a date and time
// (UTC), the inverse of date_time_of_instant.  Thread safe.
std::int64_t instant_of(const DateTime& t);

// The day of the year as every --doy option takes it: 1 for 1 January, up
// to 365, or 366 in a leap year.  check_day_of_year throws PointError
// otherwise.
inline constexpr const char* kDayOfYearHelp =
    "day of the year, 1 for 1 January, to 365 (366 in a leap year)";
void check_day_of_year(int doy, int year);

}  // namespace kolve::services
