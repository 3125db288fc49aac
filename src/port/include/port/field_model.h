// Legacy entry points of the main field model's coefficient sets: initize,
// feldcof and getshc over the shared blocks igrf1, model and dipol of the
// calling thread (port/detail/blocks.h), and the process-wide coefficient
// directory they read from.  The preparation itself is that of FieldModel
// (mainfield/model.h), run on the thread's blocks.
//
// The file tables, intershc and extrashc are in mainfield/field_model.h.
#pragma once

#include <string>
#include <string_view>

#include "mainfield/field_model.h"
#include "base/onebased.h"

namespace kolve {

// initize: sets the unit and ellipsoid constants.
//   returned  igrf1: umr = 0.0174532924 (degrees to radians), era = 6371.2
//             km, aquad and bquad the squared radii of the ellipsoid of
//             this thread's generation (generation_ellipsoid): legacy
//             6378.16^2 and 6356.775^2 km^2 (each squared in 32 bits:
//             40680928 and 40408588), igrf14 those of WGS84 (40680632 and
//             40408300)
//   notes     call before every preparation of the model, after
//             set_generation (the constants belong to the generation)
//   blocks    writes igrf1
//   threads   per-thread blocks
void initize();

// feldcof: prepares the coefficient set of a decimal year, from the file
// table of the generation of this thread (port/generation.h; legacy by
// default).
//   given     year  decimal year.  legacy: years from 1945.0 up to (not
//                   including) 2015.0 interpolate between the two
//                   bracketing five-year epochs, earlier years extrapolate
//                   linearly from the 1945 and 1950 sets, 2015.0 and later
//                   extrapolate the 2015 set with the 2015-20 secular
//                   variation.  igrf14: the same rule on the epochs
//                   1900..2025 and the 2025-30 secular variation.
//   returned  dimo  dipole moment, Gauss (the dipole field at the reference
//                   radius on the dipole equator), computed in 64 bits
//   status    throws InputError naming the file, the record and the cause
//             when a file is missing, unreadable, ends within its list,
//             holds a degree outside 1..13, or when the combined set has a
//             degree below 2.  After such a throw the current set is not
//             usable until the next successful call.  igrf14 only: a year
//             before 1900.0 or after 2035.0 (or NaN) throws YearOutOfRange
//             before any block changes; a year after 2030.0 up to 2035.0 is
//             extrapolated and reports field_model_year_extrapolated
//             to thread_diagnostics() (port/diagnostics.h; not printed).  legacy takes every year silently.
//   notes     reads two files of the table (legacy: dgrf1945.dat ...
//             igrf2015.dat, igrf2015s.dat; igrf14: g14_1900.dat ...
//             g14_2025.dat, g14_2025s.dat; see field_model_table) from
//             coefficient_directory() (the working directory by default);
//             nothing is kept between calls, every call reads its two files
//   blocks    writes model (nmax, time, scaled g, name of the earlier file),
//             dipol and igrf1.era (the radius of the second file); reads
//             iounit (through getshc)
//   notes     the same preparation as FieldModel::create (mainfield/model.h)
//             for this thread's generation and coefficient_directory()
//   threads   per-thread blocks; the files are only read
void feldcof(float year, float& dimo);

// getshc: reads one coefficient file.
//   given     fspec  file name; its first 13 characters are used, trailing
//                    blanks dropped; looked up in coefficient_directory()
//   returned  nmax   degree read from the file (unchanged if not read)
//             erad   reference radius, km (unchanged if not read)
//             gh     the coefficient list g(1,0), g(1,1), h(1,1), g(2,0),
//                    ..., nT (or nT/year); positions not read are 0
//   status    ier: 0 on success; -1 when the file ends within the list (the
//             values read keep their places); positive on an error: 1 the
//             file cannot be opened, 2 a read after the end of the file, 3 a
//             value that cannot be converted, 4 the file cannot be read, 5 a
//             degree outside 1..13 (the rest of the file is not read).  On an
//             error (ier > 0) the event coefficient_file_unreadable goes to
//             thread_diagnostics(); the text sink writes the line "Error
//             while reading " and the 13-character name when iounit.konsol
//             is 6 (to unit 6) or 7 (to message unit 7), nothing for any
//             other value (0, the starting value, included).  Every non-zero ier leaves
//             a description in getshc_last_failure().
//   blocks    reads iounit
//   threads   per-thread state (the failure record is per thread)
void getshc(std::string_view fspec, int& nmax, float& erad, Array1<float, 196>& gh, int& ier);

// getshc_last_failure: why the last getshc call of this thread returned a
// non-zero ier.
//   returned  file (the name as opened, with the coefficient directory),
//             record (1-based line number, 0 when no line is concerned),
//             cause (what was wrong)
//   threads   the calling thread's record; valid until its next getshc call
const ShcReadFailure& getshc_last_failure();

// dipole_moment_of_current_set: the dipole moment of the prepared set.
//   returned  Gauss, from dipol with the same 64-bit arithmetic as feldcof:
//             equal to the dimo of the last feldcof call
//   blocks    reads dipol
//   threads   per-thread blocks
float dipole_moment_of_current_set();

// set_coefficient_directory, coefficient_directory: the directory in which
// feldcof and getshc look for the coefficient files.
//   given     dir; empty (the default) means the working directory;
//             otherwise a name is opened as dir + "/" + name
//   threads   process-wide: set it before threads start evaluating and do
//             not change it while any thread uses the model
void set_coefficient_directory(std::string dir);
std::string coefficient_directory();

}  // namespace kolve
