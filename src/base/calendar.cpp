// ISO 8601 dates and the decimal year.
#include "base/calendar.h"

#include <array>

namespace kolve {

namespace {

// Turns ISO 8601 text into a UTC date and time, and gives the day of the year and the decimal year
// of such a value. Parsing first reads fields at fixed columns, each step throwing DateError on
// the wrong shape, then checks the ranges, and last moves local time to UTC. The calendar helpers
// supply month and year lengths to the range checks, the UTC shift and the decimal year.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads n digits at text[pos]; throws naming the field when they are not
// all digits (or the text ends).
int digits(std::string_view text, std::size_t pos, std::size_t n, const char* field) {
  if (pos + n > text.size())
    throw DateError(text, std::string("the text ends within the ") + field);
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const char c = text[pos + k];
    // Signs and blanks are refused here too, so a field read by this function is never negative.
    if (!is_digit(c))
      throw DateError(text, std::string("the ") + field + " must be " + std::to_string(n) +
                                " digits");
    v = v * 10 + (c - '0');
  }
  return v;
}

void expect(std::string_view text, std::size_t pos, char c, const char* after) {
  // The length test comes first, so text that ends early throws instead of being indexed past its
  // end.
  if (pos >= text.size() || text[pos] != c)
    throw DateError(text, std::string("expected '") + c + "' after the " + after);
}

void check_range(std::string_view text, const char* field, int v, int lo, int hi) {
  if (v < lo || v > hi)
    throw DateError(text, std::string(field) + " " + std::to_string(v) + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
}

}  // namespace

// The base class is initialized before reason_, so the message is built from reason before it is
// moved from.
DateError::DateError(std::string_view text, std::string reason)
    : std::invalid_argument("date \"" + std::string(text) + "\": " + reason),
      reason_(std::move(reason)) {}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_year(int year) { return is_leap_year(year) ? 366 : 365; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Keeps the table index in range; a month outside 1 to 12 has 0 days.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return days[static_cast<std::size_t>(month - 1)];
}

namespace {

// Moves t by minutes (less than a day either way) across the ends of its
// day, month and year.
void shift_minutes(DateTime& t, int minutes) {
  // Works in minutes of the day: 2024-03-01 00:30 shifted by -60 gives -30, which becomes 1410 on
  // the day before, so 2024-02-29 23:30.
  int m = t.hour * 60 + t.minute + minutes;
  if (m < 0) {
    m += 1440;
    if (--t.day < 1) {
      if (--t.month < 1) {
        t.month = 12;
        --t.year;
      }
      // The month and year are stepped back first, because the new day is the last one of the
      // month just entered.
      t.day = days_in_month(t.year, t.month);
    }
  } else if (m >= 1440) {
    m -= 1440;
    if (++t.day > days_in_month(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  t.hour = m / 60;
  t.minute = m % 60;
}

}  // namespace

DateTime parse_iso_datetime(std::string_view text) {
  DateTime t;
  t.year = digits(text, 0, 4, "year");
  expect(text, 4, '-', "year");
  t.month = digits(text, 5, 2, "month");
  expect(text, 7, '-', "month");
  t.day = digits(text, 8, 2, "day");
  int offset = 0;  // minutes east of UTC
  if (text.size() > 10) {
    if (text[10] != 'T' && text[10] != ' ')
      throw DateError(text, "expected 'T' or a blank after the day");
    t.hour = digits(text, 11, 2, "hour");
    expect(text, 13, ':', "hour");
    t.minute = digits(text, 14, 2, "minute");
    std::size_t pos = 16;
    if (pos < text.size() && text[pos] == ':') {
      t.second = digits(text, 17, 2, "second");
      pos = 19;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        // The fraction to the microsecond; further digits are dropped.
        ++pos;
        const std::size_t first = pos;
        int scale = 100000;
        // ".25" adds 200000 and 50000. After six digits scale is 0, so later digits are consumed
        // without effect.
        while (pos < text.size() && is_digit(text[pos])) {
          t.microsecond += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == first) throw DateError(text, "expected digits after the decimal sign");
      }
    }
    if (pos < text.size()) {
      const char z = text[pos];
      if (z == 'Z') {
        ++pos;
      } else if (z == '+' || z == '-') {
        const int oh = digits(text, pos + 1, 2, "offset's hour");
        int om = 0;
        pos += 3;
        // The minutes may follow a colon, follow directly or be absent: +05:30, +0530 and +05 are
        // all accepted.
        if (pos < text.size() && text[pos] == ':') {
          om = digits(text, pos + 1, 2, "offset's minute");
          pos += 3;
        } else if (pos < text.size()) {
          om = digits(text, pos, 2, "offset's minute");
          pos += 2;
        }
        check_range(text, "offset's hour", oh, 0, 23);
        check_range(text, "offset's minute", om, 0, 59);
        // At most 1439 minutes in size, which keeps shift_minutes to a single day step.
        offset = (z == '+' ? 1 : -1) * (oh * 60 + om);
      } else {
        throw DateError(text, pos == 16 ? "expected ':', 'Z' or an offset after the minute"
                                        : "expected 'Z' or an offset after the seconds");
      }
      if (pos < text.size()) throw DateError(text, "unexpected text after the zone");
    }
  }
  check_range(text, "year", t.year, 1, 9999);
  check_range(text, "month", t.month, 1, 12);
  // Must follow the month check, since the upper limit is that month's length.
  check_range(text, "day", t.day, 1, days_in_month(t.year, t.month));
  check_range(text, "hour", t.hour, 0, 23);
  check_range(text, "minute", t.minute, 0, 59);
  check_range(text, "second", t.second, 0, 59);
  if (offset != 0) {
    // Local time minus its offset is UTC.
    shift_minutes(t, -offset);
    // The shift can cross either end: 0001-01-01T00:00+01:00 lands in year 0.
    if (t.year < 1 || t.year > 9999)
      throw DateError(text, "the time in UTC falls outside the years 1 to 9999");
  }
  return t;
}

int day_of_year(const DateTime& t) {
  int doy = t.day;
  for (int m = 1; m < t.month; ++m) doy += days_in_month(t.year, m);
  return doy;
}

double decimal_year(const DateTime& t) {
  const double seconds = 3600.0 * t.hour + 60.0 * t.minute + static_cast<double>(t.second) +
                         static_cast<double>(t.microsecond) / 1e6;
  // Whole days elapsed, so January 1 counts as 0. For 2016-07-02 00:00 this is 183, and 183 / 366
  // gives 2016.5.
  const double days = static_cast<double>(day_of_year(t) - 1) + seconds / 86400.0;
  return static_cast<double>(t.year) + days / static_cast<double>(days_in_year(t.year));
}

int calendar_year(const DateTime& t) { return t.year; }

}  // namespace kolve
