// Gregorian calendar dates in UTC: reading an ISO 8601 date or date and
// time, the day of the year, and the decimal year that the field models
// take.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kolve {

// A date and time of day, UTC.  Fields as written: month 1..12, day 1..31,
// hour 0..23, minute 0..59, second 0..59 (no leap second).
struct DateTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Thrown by parse_iso_datetime for text that is not a valid date.
// what() is "date \"TEXT\": REASON"; reason() is REASON alone, e.g.
// "month 13 is outside 1 to 12" or "expected 'T' after the day".
// A std::invalid_argument, so a binding maps it to a value error.
class DateError : public std::invalid_argument {
 public:
  DateError(std::string_view text, std::string reason);
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// Reads one of
//   YYYY-MM-DD             (00:00:00)
//   YYYY-MM-DDThh:mm       (second 0)
//   YYYY-MM-DDThh:mm:ss
// with exactly these digit counts, a year from 0001 to 9999, and nothing
// before or after (no blanks, no zone suffix: the time is UTC).  The day
// must exist in its month (29 February only in a leap year).  Throws
// DateError naming the first fault.  Thread safe.
DateTime parse_iso_datetime(std::string_view text);

// Gregorian leap year: divisible by 4, and not by 100 unless by 400.
bool is_leap_year(int year);
// 365 or 366.
int days_in_year(int year);
// Days of a month (month 1..12) in that year.
int days_in_month(int year, int month);
// Day of the year, 1 for 1 January.
int day_of_year(const DateTime& t);

// The decimal year of an instant:
//   year + (day_of_year - 1 + seconds_of_day / 86400) / days_in_year
// with seconds_of_day = 3600 hour + 60 minute + second, all in double in
// this order.  So 1 January 00:00 is exactly the year, and the fraction runs
// evenly through the days of that year (2024-07-02T00:00 is 2024 + 183/366).
double decimal_year(const DateTime& t);

// The calendar year of a date (the integer year that the built-in reference
// field and the dipole axis take).
int calendar_year(const DateTime& t);

}  // namespace kolve
