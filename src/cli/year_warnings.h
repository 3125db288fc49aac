// Warnings about years outside the coefficients of a generation, counted
// over a run and written once at its end: one line per kind with the number
// of points it concerns, whatever the number of threads and however many
// distinct years the points have.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "records/generation.h"

namespace kolve::cli {

enum class YearWarning {
  field_before,      // main field: before the first epoch, extrapolated back
  field_after,       // main field: after the secular variation, extrapolated
  reference_before,  // built-in reference field: clamped to its first year
  reference_after,   // built-in reference field: clamped to its last year
  frame_before,      // dipole axis of the frame set-up: clamped likewise
  frame_after,
};
inline constexpr std::size_t kYearWarnings = 6;

class YearWarnings {
 public:
  // The texts name the generation of the run and its years.
  explicit YearWarnings(Generation g) : gen_(g) {}

  // One point concerned by w.  Thread safe: the points of a batch add from
  // every worker thread.
  void add(YearWarning w) {
    counts_[static_cast<std::size_t>(w)].fetch_add(1, std::memory_order_relaxed);
  }
  long count(YearWarning w) const {
    return counts_[static_cast<std::size_t>(w)].load(std::memory_order_relaxed);
  }

  // The lines of the kinds that occurred, in the order of the kinds, each as
  // "N points: year after 2030 of igrf14: ..." (without the program's
  // prefix).
  std::vector<std::string> lines() const;
  // Writes each line as "kolve: warning: LINE" on err.
  void print(std::ostream& err) const;

 private:
  Generation gen_;
  std::array<std::atomic<long>, kYearWarnings> counts_{};
};

}  // namespace kolve::cli
