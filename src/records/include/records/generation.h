// The coefficient generation of the geomagnetic library: which IGRF tables
// the file-driven main field (feldcof), the built-in reference field of the
// CGM routines (igrf) and the dipole axis of the frame rotations (recalc,
// geomag) use.  The choice is per thread.  It lives in the record layer
// because all three units read it; the main field's file tables are in
// mainfield/field_model.h (field_model_table).
//
//   legacy  the file-driven model of the DGRF/IGRF files dgrf1945.dat ...
//           igrf2015.dat and the 2015-20 secular variation igrf2015s.dat
//           (12th generation values); the built-in 11th-generation tables
//           (epochs 1900..2010, secular variation 2010-15).  The default of
//           every thread: KolveReader and every caller that never chooses
//           get exactly these results.
//   igrf14  the 14th generation (IAGA V-MOD, December 2024): the files
//           g14_1900.dat ... g14_2025.dat and the 2025-30 secular variation
//           g14_2025s.dat; built-in tables of the same generation truncated
//           to degree 10 (epochs 1900..2025, secular variation 2025-30).
#pragma once

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolve {

enum class Generation { legacy, igrf14 };

// Chooses the generation of this thread (default Generation::legacy).  Every
// value the routines keep between calls (the prepared year of igrf, the
// dipole set-up of recalc and geomag) is keyed by the generation, so the
// first call after a switch computes afresh and the results equal those of
// a thread that used the new generation from its start.  Thread safe: other
// threads are not affected.
void set_generation(Generation g);
// The generation of this thread.
Generation generation();

// "legacy" or "igrf14".
std::string_view generation_name(Generation g);
// The generation of a name as generation_name writes it; nothing for any
// other text (the comparison is exact).
std::optional<Generation> generation_from_name(std::string_view name);

// The years a generation covers, for callers that check a year before they
// ask (the library's own checks use the same figures).
struct GenerationLimits {
  // File-driven main field (feldcof, igrf_dip, igrf_sub), decimal years.
  float field_first;  // first epoch of the table
  float field_end;    // end of the secular variation of the last epoch
  // feldcof accepts years from field_min to field_max; years after field_end
  // are extrapolated with a notice (rec::Notice::field_model_year of
  // records/notices.h), years outside throw YearOutOfRange.  legacy accepts
  // every year without a notice (-inf..inf: earlier years extrapolate back from 1945, later
  // ones forward from 2015), as it always has.
  float field_min;
  float field_max;
  // Built-in reference field (igrf) and dipole axis (recalc, geomag),
  // calendar years: reference_first..reference_end are used as they are;
  // other years are clamped to the nearer end.  For igrf14 the clamping is
  // meant for years up to reference_max (each clamping raises the notice
  // rec::Notice::reference_field_year of igrf or rec::Notice::frame_year
  // of recalc, records/notices.h); a year outside reference_first to
  // reference_max is the caller's error, to be refused before the call.
  // legacy clamps every year (the once-per-thread message on unit 6).
  int reference_first;
  int reference_end;
  int reference_max;
};
const GenerationLimits& generation_limits(Generation g);

// Thrown by feldcof (and so igrf_dip, igrf_sub) for a year the generation
// of the thread does not cover: igrf14 before 1900.0, after 2035.0, or not
// a number.  A std::domain_error, so a binding maps it to a value error.
// The blocks of the field model are left as they were.
class YearOutOfRange : public std::domain_error {
 public:
  YearOutOfRange(Generation g, float year, float first, float last);
  Generation generation() const noexcept { return generation_; }
  float year() const noexcept { return year_; }   // the year asked for
  float first() const noexcept { return first_; } // the years accepted
  float last() const noexcept { return last_; }

 private:
  Generation generation_;
  float year_, first_, last_;
};

}  // namespace kolve
