#include "services/times.h"

#include <cstdint>
#include <string>

#include "services/command.h"
#include "base/calendar.h"

namespace kolve::services {

namespace {
// The value of n decimal digits at s[pos..pos+n), or -1 when one is not a
// digit.
int digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (std::size_t k = pos; k < pos + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}
}  // namespace

bool parse_date(std::string_view s, int& year, int& month, int& day) {
  int y = -1, m = -1, d = -1;
  if (s.size() == 8) {
    y = digits(s, 0, 4);
    m = digits(s, 4, 2);
    d = digits(s, 6, 2);
  } else if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    y = digits(s, 0, 4);
    m = digits(s, 5, 2);
    d = digits(s, 8, 2);
  }
  if (y < 1000 || m < 1 || m > 12 || d < 1 || d > kolve::days_in_month(y, m)) return false;
  year = y;
  month = m;
  day = d;
  return true;
}

bool parse_time_of_day(std::string_view s, int& hour, int& minute) {
  int h = -1, m = -1;
  if (s.size() == 4) {
    h = digits(s, 0, 2);
    m = digits(s, 2, 2);
  } else if ((s.size() == 5 || s.size() == 8) && s[2] == ':') {
    h = digits(s, 0, 2);
    m = digits(s, 3, 2);
    // Seconds are allowed only as ":00": a time of validity is whole minutes.
    if (s.size() == 8 && (s[5] != ':' || digits(s, 6, 2) != 0)) return false;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59) return false;
  hour = h;
  minute = m;
  return true;
}

namespace {
// Floor division, for the years and days before 1970.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The leap years of the calendar (every fourth, not the hundredth unless
// the four-hundredth) from year 1 to year y - 1; negative counts reach back
// before year 1 on the same rule.
std::int64_t leap_years_before(std::int64_t y) {
  const std::int64_t p = y - 1;
  return floor_div(p, 4) - floor_div(p, 100) + floor_div(p, 400);
}

// Days from 1970-01-01 to 1 January of year y.
std::int64_t days_before_year(std::int64_t y) {
  return 365 * (y - 1970) + leap_years_before(y) - leap_years_before(1970);
}
}  // namespace

long days_from_civil(int year, int month, int day) {
  return static_cast<long>(days_before_year(year) + kolve::day_of_year(DateTime{year, month, day, 0, 0, 0}) - 1);
}

DateTime date_time_of_instant(std::int64_t us) {
  constexpr std::int64_t kDay = 86400LL * 1000000LL;
  const std::int64_t days = floor_div(us, kDay);
  const std::int64_t rest = us - days * kDay;  // 0 .. kDay - 1
  // The year from the mean length of the Gregorian year (146097 days in 400
  // years), then set right by whole years.
  std::int64_t y = 1970 + floor_div(days * 400, 146097);
  while (days_before_year(y) > days) --y;
  while (days_before_year(y + 1) <= days) ++y;
  auto left = static_cast<int>(days - days_before_year(y));  // days into the year
  DateTime t;
  t.year = static_cast<int>(y);
  t.month = 1;
  while (t.month < 12 && left >= kolve::days_in_month(t.year, t.month)) left -= kolve::days_in_month(t.year, t.month++);
  t.day = left + 1;
  const auto sec = static_cast<int>(rest / 1000000);
  t.hour = sec / 3600;
  t.minute = sec / 60 % 60;
  t.second = sec % 60;
  t.microsecond = static_cast<int>(rest % 1000000);
  return t;
}

std::int64_t instant_of(const DateTime& t) {
  const std::int64_t days = days_from_civil(t.year, t.month, t.day);
  const std::int64_t seconds = 3600LL * t.hour + 60LL * t.minute + t.second;
  return (days * 86400LL + seconds) * 1000000LL + t.microsecond;
}

void check_day_of_year(int doy, int year) {
  const int days = kolve::days_in_year(year);
  if (doy < 1 || doy > days)
    throw PointError("day of year", "day of year " + std::to_string(doy) + " is outside 1 to " +
                     std::to_string(days) + " of " + std::to_string(year));
}

}  // namespace kolve::services
