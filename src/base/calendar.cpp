// ISO 8601 dates and the decimal year.
#include "base/calendar.h"

#include <array>

namespace kolve {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads n digits at text[pos]; throws naming the field when they are not
// all digits (or the text ends).
int digits(std::string_view text, std::size_t pos, std::size_t n, const char* field) {
  if (pos + n > text.size())
    throw DateError(text, std::string("the text ends within the ") + field);
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const char c = text[pos + k];
    if (!is_digit(c))
      throw DateError(text, std::string("the ") + field + " must be " + std::to_string(n) +
                                " digits");
    v = v * 10 + (c - '0');
  }
  return v;
}

void expect(std::string_view text, std::size_t pos, char c, const char* after) {
  if (pos >= text.size() || text[pos] != c)
    throw DateError(text, std::string("expected '") + c + "' after the " + after);
}

void check_range(std::string_view text, const char* field, int v, int lo, int hi) {
  if (v < lo || v > hi)
    throw DateError(text, std::string(field) + " " + std::to_string(v) + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
}

}  // namespace

DateError::DateError(std::string_view text, std::string reason)
    : std::invalid_argument("date \"" + std::string(text) + "\": " + reason),
      reason_(std::move(reason)) {}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_year(int year) { return is_leap_year(year) ? 366 : 365; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return days[static_cast<std::size_t>(month - 1)];
}

DateTime parse_iso_datetime(std::string_view text) {
  DateTime t;
  t.year = digits(text, 0, 4, "year");
  expect(text, 4, '-', "year");
  t.month = digits(text, 5, 2, "month");
  expect(text, 7, '-', "month");
  t.day = digits(text, 8, 2, "day");
  if (text.size() > 10) {
    expect(text, 10, 'T', "day");
    t.hour = digits(text, 11, 2, "hour");
    expect(text, 13, ':', "hour");
    t.minute = digits(text, 14, 2, "minute");
    if (text.size() > 16) {
      expect(text, 16, ':', "minute");
      t.second = digits(text, 17, 2, "second");
      if (text.size() > 19) throw DateError(text, "unexpected text after the seconds");
    }
  }
  check_range(text, "year", t.year, 1, 9999);
  check_range(text, "month", t.month, 1, 12);
  check_range(text, "day", t.day, 1, days_in_month(t.year, t.month));
  check_range(text, "hour", t.hour, 0, 23);
  check_range(text, "minute", t.minute, 0, 59);
  check_range(text, "second", t.second, 0, 59);
  return t;
}

int day_of_year(const DateTime& t) {
  int doy = t.day;
  for (int m = 1; m < t.month; ++m) doy += days_in_month(t.year, m);
  return doy;
}

double decimal_year(const DateTime& t) {
  const double seconds = 3600.0 * t.hour + 60.0 * t.minute + static_cast<double>(t.second);
  const double days = static_cast<double>(day_of_year(t) - 1) + seconds / 86400.0;
  return static_cast<double>(t.year) + days / static_cast<double>(days_in_year(t.year));
}

int calendar_year(const DateTime& t) { return t.year; }

}  // namespace kolve
