#include "services/model_year.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "services/command.h"
#include "services/numbers.h"
#include "base/generation.h"
#include "base/quote.h"
#include "base/calendar.h"
#include "services/year_warnings.h"

namespace kolve::services {

// ---- years and dates -----------------------------------------------------------

namespace {
// A date starts with four digits and a '-'; a decimal year never does.
bool looks_like_date(std::string_view t) {
  if (t.size() < 5 || t[4] != '-') return false;
  for (std::size_t k = 0; k < 4; ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  return true;
}

// A token in a message: escaped and cut short by the one rule of every
// quoted input.
std::string quoted(std::string_view text) { return rec::quote_token(text); }

// The floor of a decimal year as a 32-bit integer; years beyond its range
// are held at its ends, where every service refuses them.
std::int32_t floor_year(float y) {
  const double f = std::floor(static_cast<double>(y));
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(f, lo, hi));
}
}  // namespace

std::string parse_date_time(std::string_view text, DateTime& t) {
  try {
    t = parse_iso_datetime(text);
    return "";
  } catch (const DateError& e) {
    return quoted(text).append(" is not a date: ").append(e.reason());
  }
}

std::string parse_year(std::string_view text, Value& v) {
  if (looks_like_date(text)) {
    DateTime t;
    std::string why = parse_date_time(text, t);
    if (why.empty()) set_date_year(t, v);
    return why;
  }
  float y = 0.0f;
  if (!parse_real(text, y))
    return quoted(text).append(" is not a decimal year or a date ").append(kDateForms);
  set_decimal_year(y, v);
  return "";
}

std::string name_year_as_typed(std::string message, std::string_view typed) {
  constexpr std::string_view kYear = "year ";
  if (!message.starts_with(kYear)) return message;
  std::string_view digits = typed;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return message;
  const std::size_t end = message.find(' ', kYear.size());
  if (end == std::string::npos) return message;
  if (std::string_view(message).substr(kYear.size(), end - kYear.size()) == typed) return message;
  return message.replace(kYear.size(), end - kYear.size(), quoted(typed));
}

void set_decimal_year(float y, Value& v) {
  v.r = y;
  v.i = floor_year(y);
  v.set = true;
}

void set_date_year(const DateTime& t, Value& v) {
  // The decimal year is formed in 64 bits and rounded once to the 32 bits
  // the field model takes.
  v.r = static_cast<float>(decimal_year(t));
  v.i = calendar_year(t);
  v.set = true;
}

// ---- the main field ------------------------------------------------------------

namespace {
// The legacy files are extrapolated up to this many years beyond their
// epochs; the 14th generation has its own limits.
constexpr float kLegacyMargin = 10.0f;

// The models of the run: one cache for every thread, keyed by generation,
// data directory and year bits, so that a batch reads the coefficient files
// once per distinct year whatever the order of its points and the number of
// threads.
FieldModelCache& run_models() {
  static FieldModelCache cache;
  return cache;
}

// The years a generation's main field accepts: legacy its epochs with the
// program's margin (the library itself extrapolates any year), igrf14 the
// library's own limits.
void field_year_check(Generation g, float year) {
  const GenerationLimits& lim = generation_limits(g);
  const float lo = std::max(lim.field_min, lim.field_first - kLegacyMargin);
  const float hi = std::min(lim.field_max, lim.field_end + kLegacyMargin);
  if (!(year >= lo && year <= hi))
    throw PointError("year " + format_real(year) + " is outside " + format_real(lo) + " to " +
                     format_real(hi) + " of the " + std::string(generation_name(g)) +
                     " main field (its coefficients cover " + format_real(lim.field_first) +
                     " to " + format_real(lim.field_end) + ")");
}

}  // namespace

const FieldModel& field_model_of_year(const Invocation& inv, float year, YearNotes& notes) {
  const Generation g = inv.generation;
  field_year_check(g, year);
  // Throws InputError when a coefficient file cannot be read.
  const FieldModel& model = run_models().find(g, inv.data_dir, year);
  const GenerationLimits& lim = generation_limits(g);
  // The legacy files extrapolate without a word from the library; for the
  // 14th generation the model says whether its year lies past the secular
  // variation.
  if (year < lim.field_first)
    notes.note(YearWarning::field_before);
  else if (g == Generation::legacy ? year > lim.field_end : model.extrapolated())
    notes.note(YearWarning::field_after);
  return model;
}

void forget_prepared_field_models() { run_models().clear(); }

// ---- the built-in tables ------------------------------------------------------

void use_calendar_year(const Invocation& inv, int year, YearService s, YearNotes& notes) {
  const Generation g = inv.generation;
  const GenerationLimits& lim = generation_limits(g);
  const int first = lim.reference_first, last = lim.reference_end;
  if (year >= first && year <= last) return;
  // legacy clamps any year; the program takes 10 years either side.  The
  // 14th generation is meant for clamping up to its reference_max only.
  constexpr int kLegacyYears = 10;
  const bool legacy = g == Generation::legacy;
  const int lo = legacy ? first - kLegacyYears : first;
  const int hi = legacy ? last + kLegacyYears : lim.reference_max;
  const char* what = s == YearService::dipole ? "dipole coefficients" : "reference field";
  if (year < lo || year > hi)
    throw PointError("year " + std::to_string(year) + " is outside " + std::to_string(lo) + " to " +
                     std::to_string(hi) + " of the " + std::string(generation_name(g)) + " " +
                     what + " (its coefficients cover " + std::to_string(first) + " to " +
                     std::to_string(last) + ")");
  const bool before = year < first;
  if (s == YearService::dipole)
    notes.note(before ? YearWarning::frame_before : YearWarning::frame_after);
  else
    notes.note(before ? YearWarning::reference_before : YearWarning::reference_after);
}

}  // namespace kolve::services
