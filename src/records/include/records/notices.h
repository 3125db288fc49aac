// Notices: a signal, beside the printed text, that the library has told the
// user something a caller may want to act on.  Where the library prints one
// of these messages on unit 6 it also raises the notice's kind here; a
// program that collects unit 6 (the kolve command) reads the kinds instead
// of searching the text.  The printed text is not changed by this.
//
// The record is per thread (each thread sees only the notices its own calls
// raised), so parallel batches behave as serial runs.  Nothing is ever
// cleared by the library: the caller clears when it has read.
#pragma once

#include <array>
#include <cstddef>

namespace kolve::rec {

enum class Notice {
  // The built-in reference field was asked for a year outside its
  // coefficients (before 1900 or after 2015); the year used is printed.
  // With the igrf14 coefficients (before 1900 or after 2030) the year is
  // clamped silently and this kind is raised at every clamping.
  reference_field_year,
  // The frame set-up (the dipole direction) was asked for a year outside
  // its coefficients (before 1900 or after 2010); the year used is printed.
  // With the igrf14 coefficients (before 1900 or after 2030) the year is
  // clamped silently and this kind is raised at every clamping.
  frame_year,
  // A KOLVE coefficient file was not found ("... is not in your directory.").
  kolve_file_missing,
  // The file-driven main field with the igrf14 coefficients was asked for a
  // year after the end of their secular variation (2030, up to 2035): the
  // field is extrapolated.  Raised by every such preparation; nothing is
  // printed.
  field_model_year,
};
inline constexpr std::size_t kNoticeKinds = 4;

// How often each kind was raised on this thread since the last clear,
// indexed by the kind's value.
struct NoticeCounts {
  std::array<long, kNoticeKinds> count{};

  long of(Notice n) const { return count[static_cast<std::size_t>(n)]; }
  bool any() const {
    for (long c : count)
      if (c != 0) return true;
    return false;
  }
};

// Called by the library where it prints the message of kind n.
void raise_notice(Notice n);

// The counts of this thread since the last clear (unchanged by reading).
const NoticeCounts& notices();

// The counts of this thread, which are then cleared.
NoticeCounts take_notices();

// Forgets this thread's notices.
void clear_notices();

}  // namespace kolve::rec
