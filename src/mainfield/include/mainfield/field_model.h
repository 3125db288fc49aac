// Main geomagnetic field model: the file tables of the coefficient sets of
// the definitive and international reference fields, the description of an
// unreadable coefficient file, and the interpolation and extrapolation of
// two coefficient lists.  A prepared model is a FieldModel value
// (mainfield/model.h); the legacy entry points initize, feldcof and getshc
// are in port/field_model.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/generation.h"
#include "base/onebased.h"

namespace kolve {

// field_model_table: the file table of a generation's main field.
//   given     g  the generation
//   returned  the main-field epochs in ascending order, five years apart,
//             each with its coefficient file, and the secular-variation file
//             that extrapolates the last epoch (its epoch member is the end
//             of its span, never used in a computation)
//   notes     names have at most 13 characters and are blank-filled to 13,
//             as getshc reads them; the tables are constant
//   threads   safe
struct FieldModelRow {
  float epoch;
  const char* file;
};
struct FieldModelTable {
  std::span<const FieldModelRow> epochs;
  FieldModelRow secular_variation;
};
const FieldModelTable& field_model_table(Generation g);

// ShcReadFailure: why a coefficient file could not be read: file (the name
// as opened, with the coefficient directory), record (1-based line number,
// 0 when no line is concerned), cause (what was wrong).  The message of the
// InputError of a failed preparation.
struct ShcReadFailure {
  std::string file;
  long record = 0;
  std::string cause;
};

// intershc: linear interpolation between two coefficient lists, 32-bit
// arithmetic.
//   given     date          decimal year; dte1, dte2 the epochs of gh1 and
//                           gh2
//             nmax1, nmax2  degrees of gh1 and gh2
//   returned  nmax          the larger degree
//             gh            the interpolated list (must not be gh1 or gh2)
//   notes     terms only the first list has fade to 0 at dte2, terms only
//             the second grows from 0 at dte1
//   blocks    none
//   threads   safe
void intershc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, float dte2,
              int nmax2, const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh);

// extrashc: linear extrapolation of a main-field list to a date.
//   given     date   decimal year
//             gh1    main-field list of epoch dte1, degree nmax1
//             gh2    secular-variation list (per year), degree nmax2
//   returned  nmax   the larger of nmax1 and nmax2
//             gh     the extrapolated list (must not be gh1 or gh2)
//   notes     main-field terms without secular variation stay constant
//   blocks    none
//   threads   safe
void extrashc(float date, float dte1, int nmax1, const Array1<float, 196>& gh1, int nmax2,
              const Array1<float, 196>& gh2, int& nmax, Array1<float, 196>& gh);

}  // namespace kolve
