// Gregorian calendar dates in UTC: reading an ISO 8601 date or date and
// time, the day of the year, and the decimal year that the field models
// take.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kolve {

// DateTime: a date and time of day, UTC, fields as written: month 1..12,
// day 1..31, hour 0..23, minute 0..59, second 0..59 (no leap second),
// microsecond 0..999999 (the fraction of the second).
struct DateTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// DateError: thrown by parse_iso_datetime for text that is not a valid
// date.  what() is "date \"TEXT\": REASON"; reason() is REASON alone, e.g.
// "month 13 is outside 1 to 12" or "expected 'T' after the day".  A
// std::invalid_argument, so a binding maps it to a value error.
class DateError : public std::invalid_argument {
 public:
  DateError(std::string_view text, std::string reason);
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// parse_iso_datetime: reads an ISO 8601 date or date and time.
//   given     text  YYYY-MM-DD (00:00:00), or the date, 'T' or one blank,
//                   then hh:mm or hh:mm:ss, the seconds optionally with a
//                   fraction (".5", ",5", any number of digits), then
//                   optionally the zone: 'Z', or an offset from UTC +hh:mm,
//                   -hh:mm, +hhmm or +hh; the digit counts exactly these
//   returned  the date and time in UTC: a time with an offset is moved by
//             it (2026-12-25T00:30+01:00 is 2026-12-24T23:30), across days,
//             months and years; a time without a zone is UTC.  The fraction
//             is kept to the microsecond (digits after the sixth dropped)
//   status    throws DateError naming the first fault: a field that is not
//             all digits, a missing separator, text before or after (no
//             other blanks), a year outside 0001..9999 (before and after
//             the move to UTC), a month outside 1..12, a day that does not
//             exist in its month (29 February only in a leap year), hour 24
//             or more, minute or second 60 or more (no leap second), an
//             offset's hour beyond 23 or minute beyond 59
//   threads   safe
DateTime parse_iso_datetime(std::string_view text);

// is_leap_year: the Gregorian rule (divisible by 4, and not by 100 unless by
// 400).  days_in_year: 365 or 366.  days_in_month: days of month 1..12 of
// that year (0 for any other month).
//   threads   safe
bool is_leap_year(int year);
int days_in_year(int year);
int days_in_month(int year, int month);

// day_of_year: 1 for 1 January.
//   threads   safe
int day_of_year(const DateTime& t);

// decimal_year: the decimal year of an instant.
//   returned  year + (day_of_year - 1 + seconds_of_day / 86400) /
//             days_in_year, seconds_of_day = 3600 hour + 60 minute + second
//             + microsecond / 1e6, all in double in this order (a whole
//             second adds a zero fraction, which leaves every bit as it is)
//   notes     1 January 00:00 is exactly the year, and the fraction runs
//             evenly through the days of that year (2024-07-02T00:00 is
//             2024 + 183/366 = 2024.5); the last second of a year stays
//             below the next.  The file-driven field model takes this value
//             narrowed to float.
//   threads   safe
double decimal_year(const DateTime& t);

// calendar_year: the calendar year of a date (the integer year that the
// built-in reference field and the dipole axis take).
//   threads   safe
int calendar_year(const DateTime& t);

}  // namespace kolve
