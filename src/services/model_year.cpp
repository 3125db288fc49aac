#include "services/model_year.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "services/command.h"
#include "services/numbers.h"
#include "mainfield/field_model.h"
#include "records/generation.h"
#include "mainfield/prepared_set.h"
#include "records/notices.h"
#include "sun/calendar.h"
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

// 'text', for the messages.
std::string quoted(std::string_view text) {
  std::string q(1, '\'');
  q.append(text);
  q.push_back('\'');
  return q;
}

// The floor of a decimal year as a 32-bit integer; years beyond its range
// are held at its ends, where every service refuses them.
std::int32_t floor_year(float y) {
  const double f = std::floor(static_cast<double>(y));
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(f, lo, hi));
}
}  // namespace

std::string parse_year(std::string_view text, Value& v) {
  if (looks_like_date(text)) {
    try {
      set_date_year(parse_iso_datetime(text), v);
      return "";
    } catch (const DateError& e) {
      return quoted(text).append(" is not a date: ").append(e.reason());
    }
  }
  float y = 0.0f;
  if (!parse_real(text, y))
    return quoted(text).append(" is not a decimal year or a date YYYY-MM-DD[Thh:mm[:ss]]");
  set_decimal_year(y, v);
  return "";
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

// A saved preparation, its generation and year, and whether preparing it
// raised the library's notice of a year past the secular variation (so that
// every point that uses the set is counted, not only the first).
struct PreparedSet {
  Generation generation = Generation::legacy;
  std::uint32_t year_bits = 0;
  bool extrapolated_after = false;
  PreparedFieldSet set;
};

// The sets this thread has prepared, so that a batch whose points come in
// any order of years reads the coefficient files once per year and thread.
// The store grows with the distinct years met (each set is about 1 kB); a
// batch with more distinct years than kKeptSets starts it over.
constexpr std::size_t kKeptSets = 256;
struct Store {
  std::vector<PreparedSet> sets;
  std::size_t count = 0;           // sets[0 .. count-1] are in use
  bool current_valid = false;      // the blocks hold sets[current]
  std::size_t current = 0;
  unsigned long forgets = 0;       // the value of g_forgets the sets belong to
};
thread_local Store tl_store;
// Counts the calls of forget_prepared_field_models; a store made before the
// last one is emptied before use.
std::atomic<unsigned long> g_forgets{0};

// Years compare by their bits: -0.0 and 0.0 are not years of the model, and
// two floats with the same bits give the same preparation.
std::uint32_t bits_of(float year) { return std::bit_cast<std::uint32_t>(year); }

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

// Finds or makes the prepared set of (g, year) and makes it current.
const PreparedSet& prepared(Generation g, float year) {
  Store& s = tl_store;
  if (const unsigned long f = g_forgets.load(std::memory_order_acquire); s.forgets != f) {
    s.count = 0;
    s.current_valid = false;
    s.forgets = f;
  }
  const std::uint32_t key = bits_of(year);
  if (s.current_valid && s.sets[s.current].year_bits == key && s.sets[s.current].generation == g)
    return s.sets[s.current];
  for (std::size_t k = 0; k < s.count; ++k) {
    if (s.sets[k].year_bits != key || s.sets[k].generation != g) continue;
    restore_prepared_field_set(s.sets[k].set);
    s.current = k;
    s.current_valid = true;
    return s.sets[k];
  }
  s.current_valid = false;
  const long before = rec::notices().of(rec::Notice::field_model_year);
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);  // throws InputError when a file cannot be read
  if (s.count == kKeptSets) s.count = 0;
  if (s.count == s.sets.size()) s.sets.emplace_back();
  PreparedSet& p = s.sets[s.count];
  p.generation = g;
  p.year_bits = key;
  p.extrapolated_after = rec::notices().of(rec::Notice::field_model_year) > before;
  save_prepared_field_set(p.set);
  s.current = s.count++;
  s.current_valid = true;
  return p;
}
}  // namespace

void use_field_model_year(const Invocation& inv, float year) {
  const Generation g = inv.generation;
  set_generation(g);
  field_year_check(g, year);
  const PreparedSet& p = prepared(g, year);
  const GenerationLimits& lim = generation_limits(g);
  // The legacy files extrapolate without a word from the library; for the
  // 14th generation its notice, raised when the set was prepared, tells.
  if (year < lim.field_first)
    note_year_warning(YearWarning::field_before);
  else if (g == Generation::legacy ? year > lim.field_end : p.extrapolated_after)
    note_year_warning(YearWarning::field_after);
}

void forget_field_model_year() { tl_store.current_valid = false; }

void forget_prepared_field_models() { g_forgets.fetch_add(1, std::memory_order_acq_rel); }

// ---- the built-in tables ------------------------------------------------------

void use_calendar_year(const Invocation& inv, int year, YearService s) {
  const Generation g = inv.generation;
  set_generation(g);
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
    note_year_warning(before ? YearWarning::frame_before : YearWarning::frame_after);
  else
    note_year_warning(before ? YearWarning::reference_before : YearWarning::reference_after);
}

}  // namespace kolve::services
