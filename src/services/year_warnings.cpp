/*
 * Turns per-kind counts of points with doubtful years or coordinates into warning text. Each
 * nonzero count becomes one line: lines() takes the wording from text_of, which fills in the year
 * limits of the object's generation, and adds the count and, where known, the first input line.
 * print() sends those lines to a stream. Neither changes the counts, so calling them again repeats
 * the same warnings.
 */
#include "services/year_warnings.h"

#include <initializer_list>
#include <string_view>

#include "services/numbers.h"

namespace kolve::services {

namespace {

// Joins the pieces by appending (one buffer, no temporaries).
std::string join(std::initializer_list<std::string_view> parts) {
  std::string s;
  // The views need to live only for this call, since their characters are copied into s.
  for (std::string_view p : parts) s.append(p);
  return s;
}

// What one kind says, for the generation g.
std::string text_of(YearWarning w, Generation g) {
  const GenerationLimits& lim = generation_limits(g);
  const std::string_view name = generation_name(g);
  // The five-yearly epochs: the first interval extrapolates back, the
  // secular variation of the last epoch forward.
  const std::string first = format_real(lim.field_first), second = format_real(lim.field_first + 5.0f);
  // With a field_end of 2015, the last interval reads 2010-2015.
  const std::string end = format_real(lim.field_end), last = format_real(lim.field_end - 5.0f);
  // These two limits serve both the reference field and the dipole messages.
  const std::string ref_first = std::to_string(lim.reference_first);
  const std::string ref_end = std::to_string(lim.reference_end);
  switch (w) {
    case YearWarning::field_before:
      return join({"year before ", first, " of ", name, ": the field is extrapolated back from the ",
                   first, "-", second, " coefficients"});
    case YearWarning::field_after:
      return join({"year after ", end, " of ", name, ": the field is extrapolated with the ", last,
                   "-", end, " secular variation"});
    case YearWarning::reference_before:
      return join({"year before ", ref_first, " of the ", name, " reference field: computed for ",
                   ref_first});
    case YearWarning::reference_after:
      return join({"year after ", ref_end, " of the ", name, " reference field: computed for ",
                   ref_end});
    case YearWarning::frame_before:
      return join({"year before ", ref_first, " of the ", name,
                   " dipole coefficients: computed for ", ref_first});
    case YearWarning::frame_after:
      return join({"year after ", ref_end, " of the ", name, " dipole coefficients: computed for ",
                   ref_end});
    case YearWarning::cgm_undependable:
      return "no dependable CGM coordinates near the magnetic equator (no L value, or a "
             "conjugate that is not the point's mirror within 0.1 degree): written as missing "
             "values";
  }
  // Reached only for a value that no case above names.
  return "";
}

}  // namespace

std::vector<std::string> YearWarnings::lines() const {
  std::vector<std::string> out;
  // The index doubles as the YearWarning value, so lines come out in enumerator order, not in
  // order of occurrence.
  for (std::size_t k = 0; k < kYearWarnings; ++k) {
    const long n = counts_[k];
    if (n == 0) continue;
    std::string line = join({std::to_string(n), n == 1 ? " point: " : " points: ",
                             text_of(static_cast<YearWarning>(k), gen_)});
    // In a batch, where the first of them is, so that a user finds it.
    if (first_line_[k] > 0) line += "; first at line " + std::to_string(first_line_[k]);
    out.push_back(std::move(line));
  }
  return out;
}

// Writes nothing when every count is zero.
void YearWarnings::print(std::ostream& err) const {
  for (const std::string& l : lines()) err << "kolve: warning: " << l << '\n';
}

}  // namespace kolve::services
