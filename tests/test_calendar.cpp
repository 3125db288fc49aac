// ISO dates and the decimal year: hand-derived day counts (leap years by
// the Gregorian rule, 1900 and 2000, the ends of a year) and every way a
// date can be malformed or out of range.
#include <gtest/gtest.h>

#include <string>

#include "base/calendar.h"

namespace kolve {
namespace {

TEST(Calendar, LeapYearsAndDayCounts) {
  struct Case {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2024, true}, {2026, false},
               {2100, false}, {2400, true}, {1904, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(is_leap_year(c.year), c.leap);
    EXPECT_EQ(days_in_year(c.year), c.leap ? 366 : 365);
    EXPECT_EQ(days_in_month(c.year, 2), c.leap ? 29 : 28);
    // The months add up to the year.
    int sum = 0;
    for (int m = 1; m <= 12; ++m) sum += days_in_month(c.year, m);
    EXPECT_EQ(sum, days_in_year(c.year));
  }
}

// Day of year and decimal year.  The day numbers are counted by hand:
// 24 December = 334 days of January to November + 24 in a common year;
// 1 March = 31 + 29 + 1 = 61 in a leap year, 60 in a common one.
TEST(Calendar, ParsesAndGivesTheDecimalYear) {
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second, doy;
    double decimal;
  } cases[] = {
      {"2026-12-24", 2026, 12, 24, 0, 0, 0, 358, 2026.0 + 357.0 / 365.0},
      {"2026-12-24T06:30", 2026, 12, 24, 6, 30, 0, 358, 2026.0 + (357.0 + 0.2708333333333333) / 365.0},
      {"2026-12-24T06:30:15", 2026, 12, 24, 6, 30, 15, 358, 2026.0 + (357.0 + 23415.0 / 86400.0) / 365.0},
      {"2023-01-01", 2023, 1, 1, 0, 0, 0, 1, 2023.0},
      {"2024-07-02", 2024, 7, 2, 0, 0, 0, 184, 2024.5},  // 183 of 366 days gone
      {"2026-07-02T12:00", 2026, 7, 2, 12, 0, 0, 183, 2026.5},  // 182.5 of 365
      {"2000-03-01", 2000, 3, 1, 0, 0, 0, 61, 2000.0 + 60.0 / 366.0},
      {"1900-03-01", 1900, 3, 1, 0, 0, 0, 60, 1900.0 + 59.0 / 365.0},
      {"2024-02-29T23:59:59", 2024, 2, 29, 23, 59, 59, 60, 2024.0 + (59.0 + 86399.0 / 86400.0) / 366.0},
      {"2024-12-31T23:59:59", 2024, 12, 31, 23, 59, 59, 366, 2024.0 + (365.0 + 86399.0 / 86400.0) / 366.0},
      {"1900-12-31", 1900, 12, 31, 0, 0, 0, 365, 1900.0 + 364.0 / 365.0},
      {"0001-01-01T00:00:00", 1, 1, 1, 0, 0, 0, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DateTime t = parse_iso_datetime(c.text);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(day_of_year(t), c.doy);
    EXPECT_EQ(calendar_year(t), c.year);
    EXPECT_DOUBLE_EQ(decimal_year(t), c.decimal);
    EXPECT_LT(decimal_year(t), c.year + 1.0);
    EXPECT_GE(decimal_year(t), static_cast<double>(c.year));
  }
  // The last second of a year stays below the next; midnight is exact.
  EXPECT_LT(decimal_year(parse_iso_datetime("2026-12-31T23:59:59")), 2027.0);
  EXPECT_EQ(decimal_year(parse_iso_datetime("2027-01-01")), 2027.0);
}

TEST(Calendar, RejectsMalformedAndOutOfRangeFields) {
  struct Case {
    const char* text;
    const char* reason;  // a part of the reason given
  } cases[] = {
      {"", "ends within the year"},
      {"2026", "expected '-' after the year"},
      {"26-12-24", "year must be 4 digits"},
      {" 2026-12-24", "year must be 4 digits"},
      {"2026/12/24", "expected '-' after the year"},
      {"2026-1-24", "month must be 2 digits"},
      {"2026-12-4", "ends within the day"},
      {"2026-12-x4", "day must be 2 digits"},
      {"2026-12-24T", "ends within the hour"},
      {"2026-12-24T6:30", "hour must be 2 digits"},
      {"2026-12-24T06", "expected ':' after the hour"},
      {"2026-12-24T06:3", "ends within the minute"},
      {"2026-12-24T06:30:", "ends within the second"},
      {"0000-01-01", "year 0 is outside 1 to 9999"},
      {"2026-00-10", "month 0 is outside 1 to 12"},
      {"2026-13-01", "month 13 is outside 1 to 12"},
      {"2026-12-00", "day 0 is outside 1 to 31"},
      {"2026-12-32", "day 32 is outside 1 to 31"},
      {"2026-02-29", "day 29 is outside 1 to 28"},
      {"1900-02-29", "day 29 is outside 1 to 28"},
      {"2024-04-31", "day 31 is outside 1 to 30"},
      {"2026-12-24T24:00", "hour 24 is outside 0 to 23"},
      {"2026-12-24T06:60", "minute 60 is outside 0 to 59"},
      {"2026-12-24T06:30:60", "second 60 is outside 0 to 59"},
      {"2026-12-24T-1:30", "hour must be 2 digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_iso_datetime(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const DateError& e) {
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      EXPECT_EQ(std::string(e.what()), "date \"" + std::string(c.text) + "\": " + e.reason());
    }
  }
  // A binding sees a value error.
  EXPECT_THROW(parse_iso_datetime("2026-13-01"), std::invalid_argument);
}

// The one grammar of dates: 'T' or one blank, fractions of a second, 'Z'
// and offsets from UTC moved to UTC across the ends of days, months and
// years.  The expected instants are counted by hand; the decimal years are
// formed here from the hand-counted day and seconds.
TEST(Calendar, ReadsFractionsZonesAndOffsetsToUtc) {
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second, microsecond;
  } cases[] = {
      {"2026-12-25 00:00:10", 2026, 12, 25, 0, 0, 10, 0},
      {"2026-12-25T00:00:10Z", 2026, 12, 25, 0, 0, 10, 0},
      {"2026-12-25T00:00:10.5", 2026, 12, 25, 0, 0, 10, 500000},
      {"2026-12-25 00:00:10,25Z", 2026, 12, 25, 0, 0, 10, 250000},
      {"2026-12-25T00:00:10.123456789", 2026, 12, 25, 0, 0, 10, 123456},  // to the microsecond
      {"2026-12-25T00:00:10.000001+00:00", 2026, 12, 25, 0, 0, 10, 1},
      {"2026-12-25T06:30Z", 2026, 12, 25, 6, 30, 0, 0},
      {"2026-12-25T01:00:10+01:00", 2026, 12, 25, 0, 0, 10, 0},
      {"2026-12-25T00:30+01:00", 2026, 12, 24, 23, 30, 0, 0},      // back over midnight
      {"2026-01-01T00:30:00+0100", 2025, 12, 31, 23, 30, 0, 0},    // and over a year's end
      {"2024-03-01T00:30+01", 2024, 2, 29, 23, 30, 0, 0},          // into a leap day
      {"2026-12-31T22:00-05:30", 2027, 1, 1, 3, 30, 0, 0},         // forward into the next year
      {"2026-02-28T23:59:59.75-00:01", 2026, 3, 1, 0, 0, 59, 750000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DateTime t = parse_iso_datetime(c.text);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.microsecond, c.microsecond);
  }
  // The fraction counts in the decimal year, in 64 bits: 25 December is
  // day 359 of 365.
  EXPECT_DOUBLE_EQ(decimal_year(parse_iso_datetime("2026-12-25T00:00:10.5Z")),
                   2026.0 + (358.0 + 10.5 / 86400.0) / 365.0);
  EXPECT_GT(decimal_year(parse_iso_datetime("2026-12-25T00:00:10.5")),
            decimal_year(parse_iso_datetime("2026-12-25T00:00:10")));
  // A whole second gives the bits of the date without a fraction.
  EXPECT_EQ(decimal_year(parse_iso_datetime("2026-12-24T06:30:15.000")),
            decimal_year(parse_iso_datetime("2026-12-24T06:30:15")));
}

TEST(Calendar, RejectsMalformedZonesAndFractions) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"2026-12-24  06:30", "hour must be 2 digits"},  // one blank only
      {"2026-12-24t06:30", "expected 'T' or a blank after the day"},
      {"2026-12-24Z", "expected 'T' or a blank after the day"},
      {"2026-12-24T06:30:15.", "expected digits after the decimal sign"},
      {"2026-12-24T06:30:15.5.5", "expected 'Z' or an offset after the seconds"},
      {"2026-12-24T06:30X", "expected ':', 'Z' or an offset after the minute"},
      {"2026-12-24T06:30Zx", "unexpected text after the zone"},
      {"2026-12-24T06:30+1:00", "offset's hour must be 2 digits"},
      {"2026-12-24T06:30+24:00", "offset's hour 24 is outside 0 to 23"},
      {"2026-12-24T06:30+01:60", "offset's minute 60 is outside 0 to 59"},
      {"2026-12-24T06:30+01:0", "ends within the offset's minute"},
      {"2026-12-24T06:30:15 Z", "expected 'Z' or an offset after the seconds"},
      {"0001-01-01T00:30+01:00", "falls outside the years 1 to 9999"},
      {"9999-12-31T23:30-01:00", "falls outside the years 1 to 9999"},
      {"2026-02-29T12:00Z", "day 29 is outside 1 to 28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_iso_datetime(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const DateError& e) {
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
  }
}

}  // namespace
}  // namespace kolve
