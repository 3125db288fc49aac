// Warnings about years outside the coefficients of a generation, counted
// over a run and written once at its end: one line per kind with the number
// of points it concerns, whatever the number of threads and however many
// distinct years the points have.
//
// A point notes its kinds while it is evaluated (YearNotes, handed to the
// kernel with its Emitter); the code that writes the results in input order
// takes them after the point and adds them to the run's YearWarnings for
// the points whose rows it writes, so that the counts are those of the
// rows, the same for every thread count, also when a fatal error ends the
// run early.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "base/generation.h"

namespace kolve::services {

enum class YearWarning {
  field_before,      // main field: before the first epoch, extrapolated back
  field_after,       // main field: after the secular variation, extrapolated
  reference_before,  // built-in reference field: clamped to its first year
  reference_after,   // built-in reference field: clamped to its last year
  frame_before,      // dipole axis of the frame set-up: clamped likewise
  frame_after,
  // Not a year: a point of cgm whose trace gave no dependable CGM
  // coordinates (the equatorial band: no L, or a conjugate that is not the
  // point's mirror), written as fills.  Counted and summed up like the
  // years, with the first line of a batch.
  cgm_undependable,
};
inline constexpr std::size_t kYearWarnings = 7;

// The kinds one point concerns, as a set of bits (1 << kind); noting a kind
// twice counts it once.
struct YearNotes {
  unsigned kinds = 0;
  void note(YearWarning w) { kinds |= 1u << static_cast<unsigned>(w); }
};

class YearWarnings {
 public:
  // The texts name the generation of the run and its years.
  explicit YearWarnings(Generation g) : gen_(g) {}

  // One point with the kinds its YearNotes noted, and its batch
  // line (0 for a point given by options).  Called by the code that writes
  // the rows, one thread at a time, in input order.
  void add_point(unsigned kinds, long line = 0) {
    for (std::size_t k = 0; k < kYearWarnings; ++k)
      if ((kinds >> k) & 1u) {
        if (counts_[k]++ == 0) first_line_[k] = line;
      }
  }
  long count(YearWarning w) const { return counts_[static_cast<std::size_t>(w)]; }

  // The lines of the kinds that occurred, in the order of the kinds, each as
  // "N points: year after 2030 of igrf14: ..." (without the program's
  // prefix); the cgm_undependable line ends with "; first at line L" when
  // its first point came from a batch line.
  std::vector<std::string> lines() const;
  // Writes each line as "kolve: warning: LINE" on err.
  void print(std::ostream& err) const;

 private:
  Generation gen_;
  std::array<long, kYearWarnings> counts_{};
  std::array<long, kYearWarnings> first_line_{};
};

}  // namespace kolve::services
