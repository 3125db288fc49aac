// The coefficient generations of the geomagnetic library: which IGRF tables
// the file-driven main field (feldcof, FieldModel), the built-in reference
// field of the CGM routines (igrf) and the dipole axis of the frame
// rotations (recalc, geomag) use, their names, the years each covers, and
// the exception for a year outside them.  They live in the record layer
// because all units read them; the main field's file tables are in
// mainfield/field_model.h (field_model_table).  The per-thread choice of the
// legacy entry points is in port/generation.h.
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
//
// Each generation also names the reference ellipsoid of its geodetic
// places (GenerationEllipsoid): legacy the 6378.16 / 6356.775 km ellipsoid
// it always had, igrf14 WGS84, the ellipsoid of GPS positions and of the
// published calculators of the 14th generation.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolve {

enum class Generation { legacy, igrf14 };

// generation_name: "legacy" or "igrf14".
//   threads   safe
std::string_view generation_name(Generation g);

// generation_from_name: the generation of a name as generation_name writes
// it (the comparison is exact); nothing for any other text.
//   threads   safe
std::optional<Generation> generation_from_name(std::string_view name);

// generation_limits: the years a generation covers, for callers that check
// a year before they ask (the library's own checks use the same figures).
//   returned  main field (feldcof, igrf_dip, igrf_sub), decimal years:
//               field_first  first epoch of the table (1945; 1900)
//               field_end    end of the secular variation (2020; 2030)
//               field_min, field_max  the years feldcof takes: legacy
//                            -inf..inf (every year, earlier ones
//                            extrapolated back from 1945, later ones forward
//                            from 2015, silently, as always); igrf14
//                            1900..2035, years after field_end extrapolated
//                            (the event field_model_year_extrapolated), years
//                            outside thrown as YearOutOfRange
//             reference field (igrf) and dipole axis (recalc, geomag),
//             calendar years:
//               reference_first, reference_end  used as they are (1900..2015;
//                            1900..2030); other years are clamped to the
//                            nearer end
//               reference_max  igrf14: the last year the clamping is meant
//                            for (2035; each clamping reports
//                            reference_field_year_clamped or
//                            frame_year_clamped); a year before
//                            reference_first or after reference_max is the
//                            caller's error, to be refused before the call.
//                            legacy: INT_MAX (every year is clamped, with
//                            the once-per-thread event and message of the
//                            legacy layer)
//   threads   safe (constant tables)
struct GenerationLimits {
  float field_first;
  float field_end;
  float field_min;
  float field_max;
  int reference_first;
  int reference_end;
  int reference_max;
};
const GenerationLimits& generation_limits(Generation g);

// GenerationEllipsoid: the reference ellipsoid of a generation's geodetic
// latitudes and heights (the main field's feldg and L-shell start points,
// and the places the services convert for the CGM trace).
//   members   a, b        equatorial and polar radii, km, as 64-bit values
//                         (igrf14: b = a (1 - f) in 64 bits)
//             aquad, bquad  the squares initize stores for the synthesis,
//                         km^2 as 32-bit floats: legacy squares the 32-bit
//                         radii in 32 bits (40680928, 40408588), igrf14
//                         rounds the 64-bit squares once (40680632,
//                         40408300)
//   values    legacy  a = 6378.16, b = 6356.775
//             igrf14  WGS84: a = 6378.137, 1/f = 298.257223563
//   threads   safe (constant tables)
struct GenerationEllipsoid {
  double a;
  double b;
  float aquad;
  float bquad;
};
const GenerationEllipsoid& generation_ellipsoid(Generation g);

// YearOutOfRange: thrown by FieldModel::create and feldcof (and so igrf_dip,
// igrf_sub) for a year the generation does not cover: igrf14 before 1900.0, after
// 2035.0, or not a number.  what() reads "year Y is outside 1900 to 2035 of
// the igrf14 coefficients"; the members give the generation, the year asked
// for and the years accepted.  A std::domain_error, so a binding maps it to
// a value error.  The blocks of the field model are left as they were.
class YearOutOfRange : public std::domain_error {
 public:
  YearOutOfRange(Generation g, float year, float first, float last);
  Generation generation() const noexcept { return generation_; }
  float year() const noexcept { return year_; }
  float first() const noexcept { return first_; }
  float last() const noexcept { return last_; }

 private:
  Generation generation_;
  float year_, first_, last_;
};

}  // namespace kolve
