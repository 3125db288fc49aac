// The coefficient generation and the year of a point: reading a year or a
// date, checking it against the generation's coefficients, and the main
// field model of a generation and year, prepared once per process.
#pragma once

#include <string>
#include <string_view>

#include "services/command.h"
#include "mainfield/model.h"
#include "services/year_warnings.h"
#include "base/calendar.h"

namespace kolve::services {

// The forms of a date, for the messages and the help.
inline constexpr const char* kDateForms = "YYYY-MM-DD[Thh:mm[:ss[.fff]]][Z|+hh:mm]";

// Reads a date and time in the one grammar of both front ends (ISO 8601:
// the date, 'T' or one blank, hh:mm[:ss[.fraction]], then 'Z' or an offset
// +-hh:mm converted to UTC; see parse_iso_datetime).  Returns "" and sets t
// (UTC), or the reason with the token quoted ("'x' is not a date: ...").
// Thread safe.
std::string parse_date_time(std::string_view text, DateTime& t);

// Reads the value of a year option (Kind::year): a decimal year ("2016.6",
// "-3") or a date as parse_date_time reads it ("2026-12-24",
// "2026-12-24 06:30:15.5", "2026-12-24T06:30+01:00").  On success v.r is
// the decimal year as a 32-bit float (for a date the library's decimal year
// of the instant in UTC, with the fraction of its second, formed in 64 bits
// and rounded once) and v.i the calendar year (for a date its year in UTC;
// for a decimal year its floor, held to the 32-bit range); the result is
// empty.  Otherwise v is left alone and the result says why, the token
// quoted by the one rule of records/quote.h ("'x' is not a decimal year or
// a date ...", or the date's fault).  Thread safe.
std::string parse_year(std::string_view text, Value& v);

// A message about a point's year ("year 20261224 is outside ...") with the
// year as the user typed it: where typed is a whole number (digits with an
// optional sign) that the message's number does not repeat (a 32-bit float
// holds 20261225 as 20261224), the number is replaced by typed, quoted by
// the rule of records/quote.h.  Any other message is returned as it is.
// Thread safe.
std::string name_year_as_typed(std::string message, std::string_view typed);

// The value parse_year gives a decimal year y (already a 32-bit float) and
// a date t, for callers that hold numbers or instants rather than text
// (the Python package).  Thread safe.
void set_decimal_year(float y, Value& v);
void set_date_year(const DateTime& t, Value& v);

// Checks the decimal year for the file-driven main field of the run's
// generation and returns the model of that generation, data directory and
// year:
//   legacy  files 1945 to 2020: up to 10 years outside extrapolated with a
//           warning, further out the point is refused;
//   igrf14  files 1900 to 2030: 2030 to 2035 extrapolated with a warning,
//           before 1900 or after 2035 refused.
// The warning is noted for the point (in notes, year_warnings.h).
// The models come from one cache of the process, shared by every thread, so
// that a batch reads the coefficient files once per distinct year whatever
// the order of its points; each is exactly the set igrf_dip or igrf_sub
// would prepare for the point.  A coefficient file that cannot be read
// throws InputError, a refused year PointError.
// The model stays valid for the rest of the process.
// Threads: safe; notes the warning for this thread only.
const FieldModel& field_model_of_year(const Invocation& inv, float year, YearNotes& notes);

// Makes the cache build its models afresh (those in use stay valid): for a caller
// that changes the coefficient directory or its files between runs in one
// process.
void forget_prepared_field_models();

// The services the built-in tables give for a calendar year.
enum class YearService { reference_field, dipole };

// Makes the generation of the run that of this thread and checks a calendar
// year for the built-in reference field or the dipole axis, which clamp a
// year outside their coefficients to the nearer end:
//   legacy  1900 to 2015; up to 10 years outside clamped with a warning,
//           further out the point is refused;
//   igrf14  1900 to 2030; 2031 to 2035 clamped with a warning, before 1900
//           or after 2035 refused.
// Throws PointError for a refused year.  Threads: changes only this thread's
// noted warnings.
void use_calendar_year(const Invocation& inv, int year, YearService s, YearNotes& notes);

}  // namespace kolve::services

namespace kolve::services {

// The --model option of the subcommands that use the file-driven main field
// and of those that use the built-in tables, and the help of their years.
inline constexpr const char* kFieldModelHelp =
    "coefficient set: igrf14 (14th-generation IGRF, epochs 1900 to 2025, secular variation "
    "2025-30; 2030 to 2035 extrapolated with a warning) or legacy (the DGRF/IGRF files 1945 to "
    "2015, secular variation 2015-20; 10 years either side extrapolated with a warning)";
inline constexpr const char* kTablesModelHelp =
    "coefficient set of the built-in tables: igrf14 (14th-generation IGRF to degree 10, 1900 to "
    "2030; 2031 to 2035 clamped to 2030 with a warning) or legacy (IGRF-11, 1900 to 2015; 10 "
    "years either side clamped with a warning)";
inline constexpr const char* kDecimalYearHelp =
    "decimal year (2016.6) or date (2026-12-24, 2026-12-24T06:30, 2026-12-24 06:30:15.5, "
    "2026-12-24T06:30:15Z, 2026-12-24T07:30+01:00; UTC unless an offset is given)";
inline constexpr const char* kCalendarYearHelp =
    "year of the coefficients: a calendar year; a decimal year counts by its integer part "
    "(floor: 2010.5 is 2010), a date (2010-07-02[Thh:mm[:ss]][Z|+hh:mm]) by its year in UTC";

}  // namespace kolve::services
