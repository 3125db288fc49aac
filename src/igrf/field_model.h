// Main geomagnetic field model: the coefficient sets of the definitive and
// international reference fields, read from text files and combined for a
// decimal year into the scaled set that the field synthesis evaluates.
//
// Shared blocks used (igrf/blocks.h): igrf1 (unit and ellipsoid constants,
// reference radius), model (the current scaled set), dipol (its degree-1
// coefficients), iounit (channel of the getshc error line).
#pragma once

#include <string>
#include <string_view>

#include "records/onebased.h"

namespace kolve {

// Sets blk::igrf1: umr = 0.0174532924 (degrees to radians), era = 6371.2 km,
// aquad = 6378.16^2 and bquad = 6356.775^2 km^2 (each squared in 32 bits:
// 40680928 and 40408588).  Call before every preparation of the model.
void initize();

// Prepares the coefficient set of a decimal year, from the file table of
// the generation of this thread (igrf/generation.h; legacy by default).
//   year  decimal year.  legacy: years from 1945.0 up to (not including)
//         2015.0 interpolate between the two bracketing five-year epochs,
//         earlier years extrapolate linearly from the 1945 and 1950 sets,
//         2015.0 and later extrapolate the 2015 set with the 2015-20 secular
//         variation.  igrf14: the same rule on the epochs 1900..2025 and the
//         2025-30 secular variation; years after 2030.0 up to 2035.0 are
//         extrapolated with a notice (rec::Notice::field_model_year of
//         records/notices.h), years before 1900.0 or after 2035.0 (and NaN)
//         throw YearOutOfRange before any block changes.
//   dimo  output: dipole moment, Gauss (the dipole field at the reference
//         radius on the dipole equator), computed in 64 bits.
// Reads two files of the table (legacy: dgrf1945.dat ... igrf2015.dat,
// igrf2015s.dat; igrf14: g14_1900.dat ... g14_2025.dat, g14_2025s.dat) from
// coefficient_directory() (the working directory by default) and fills
// blk::model (nmax, time, scaled g, name of the earlier file), blk::dipol and
// blk::igrf1.era (the radius of the second file).  Nothing is kept between
// calls: every call reads its two files again.
// Throws InputError naming the file, the record and the cause when a file is
// missing, unreadable, ends within its list, holds a degree outside 1..13, or
// when the combined set has a degree below 2.  After an InputError the
// current set is not usable until the next successful call.
void feldcof(float year, float& dimo);

// Reads one coefficient file.
//   iu     channel number (kept for the record; files are opened by name)
//   fspec  file name; its first 13 characters are used, trailing blanks
//          dropped; looked up in coefficient_directory()
//   nmax   output: degree read from the file (unchanged if not read)
//   erad   output: reference radius, km (unchanged if not read)
//   gh     output: the coefficient list g(1,0), g(1,1), h(1,1), g(2,0), ...,
//          nT (or nT/year); positions not read are 0
//   ier    output: 0 on success; -1 when the file ends within the list (the
//          values read keep their places); positive on an error:
//            1 the file cannot be opened, 2 a read after the end of the file,
//            3 a value that cannot be converted, 4 the file cannot be read,
//            5 a degree outside 1..13 (the rest of the file is not read).
// On an error (ier > 0) the line "Error while reading " and the 13-character
// name is written when blk::iounit.konsol is 6 (to unit 6) or 7 (to message
// unit 7); any other value writes nothing (0, the starting value, included).
// Every non-zero ier leaves a description in getshc_last_failure().
void getshc(int iu, std::string_view fspec, int& nmax, float& erad, Array1<float, 196>& gh,
            int& ier);

// Why the last getshc call of this thread returned a non-zero ier.
struct ShcReadFailure {
  std::string file;   // the name as opened (with the coefficient directory)
  long record = 0;    // 1-based line number, 0 when no line is concerned
  std::string cause;  // what was wrong
};
const ShcReadFailure& getshc_last_failure();

// Linear interpolation between two coefficient lists, 32-bit arithmetic.
//   date        decimal year; dte1, dte2 the epochs of gh1 and gh2
//   nmax1, nmax2 degrees of gh1 and gh2; nmax output: the larger one
//   gh          output list (must not be gh1 or gh2).  Terms only the first
//               list has fade to 0 at dte2, terms only the second grows from
//               0 at dte1.
void intershc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, float dte2,
              int nmax2, const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh);

// Linear extrapolation of a main-field list gh1 (epoch dte1, degree nmax1)
// with a secular-variation list gh2 (degree nmax2, per year) to date.
// Main-field terms without secular variation stay constant.  gh must not be
// gh1 or gh2.
void extrashc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, int nmax2,
              const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh);

// Dipole moment (Gauss) of the current set, from blk::dipol with the same
// 64-bit arithmetic as feldcof: equal to the dimo of the last feldcof call.
float dipole_moment_of_current_set();

// Directory in which feldcof and getshc look for the coefficient files.
// Empty (the default) means the working directory; otherwise a name is
// opened as dir + "/" + name.  Process-wide: set it before threads start
// evaluating and do not change it while any thread uses the model.
void set_coefficient_directory(std::string dir);
std::string coefficient_directory();

}  // namespace kolve
