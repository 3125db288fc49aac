#include "services/times.h"

#include <string>

#include "services/command.h"
#include "sun/calendar.h"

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

long days_from_civil(int year, int month, int day) {
  // Whole 400-year eras of 146097 days, counted from 1 March so that the
  // leap day ends the year.
  const long y = static_cast<long>(year) - (month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;                                            // 0..399
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0..365
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                    // 0..146096
  return era * 146097 + doe - 719468;
}

void check_day_of_year(int doy, int year) {
  const int days = kolve::days_in_year(year);
  if (doy < 1 || doy > days)
    throw PointError("day of year", "day of year " + std::to_string(doy) + " is outside 1 to " +
                     std::to_string(days) + " of " + std::to_string(year));
}

}  // namespace kolve::services
