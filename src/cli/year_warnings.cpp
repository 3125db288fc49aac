/*
 * Turns the per-kind point counts of a run into warning lines: lines walks the counters in enum
 * order, skips the zeros and has text_of word the rest from the generation's limits, and print
 * adds the program's prefix. Both read the counters without stopping the threads that add to them,
 * so complete counts need the points to be finished first, as in run.
 */
#include "year_warnings.h"

#include "cli/numbers.h"

namespace kolve::cli {

namespace {

std::string year_text(float y) { return format_real(y); }

// What one kind says, for the generation g.
std::string text_of(YearWarning w, Generation g) {
  const GenerationLimits& lim = generation_limits(g);
  const std::string name(generation_name(g));
  const auto span = [](float a, float b) { return year_text(a) + "-" + year_text(b); };
  // The five-yearly epochs: the first interval extrapolates back, the
  // secular variation of the last epoch forward.
  switch (w) {
    case YearWarning::field_before:
      return "year before " + year_text(lim.field_first) + " of " + name +
             ": the field is extrapolated back from the " +
             span(lim.field_first, lim.field_first + 5.0f) + " coefficients";
    // The last interval is taken as the five years up to field_end: an end of 2030 names the
    // 2025-2030 variation.
    case YearWarning::field_after:
      return "year after " + year_text(lim.field_end) + " of " + name +
             ": the field is extrapolated with the " + span(lim.field_end - 5.0f, lim.field_end) +
             " secular variation";
    case YearWarning::reference_before:
      return "year before " + std::to_string(lim.reference_first) + " of the " + name +
             " reference field: computed for " + std::to_string(lim.reference_first);
    case YearWarning::reference_after:
      return "year after " + std::to_string(lim.reference_end) + " of the " + name +
             " reference field: computed for " + std::to_string(lim.reference_end);
    // The frame kinds share the reference field's limits, which are also what frame_year clamps to
    // for generations other than legacy.
    case YearWarning::frame_before:
      return "year before " + std::to_string(lim.reference_first) + " of the " + name +
             " dipole coefficients: computed for " + std::to_string(lim.reference_first);
    case YearWarning::frame_after:
      return "year after " + std::to_string(lim.reference_end) + " of the " + name +
             " dipole coefficients: computed for " + std::to_string(lim.reference_end);
  }
  return "";
}

}  // namespace

std::vector<std::string> YearWarnings::lines() const {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < kYearWarnings; ++k) {
    const long n = counts_[k].load(std::memory_order_relaxed);
    if (n == 0) continue;
    // The counter's index is the enumerator's value, as in add, so a new kind needs a larger
    // kYearWarnings as well as its own case in text_of.
    out.push_back(std::to_string(n) + (n == 1 ? " point: " : " points: ") +
                  text_of(static_cast<YearWarning>(k), gen_));
  }
  return out;
}

void YearWarnings::print(std::ostream& err) const {
  for (const std::string& l : lines()) err << "kolve: warning: " << l << '\n';
}

}  // namespace kolve::cli
