// Reader of one KOLVE coefficient file: the set of one F2-layer parameter
// (foF2, hmF2, B0 or B1) for one time of validity.
#pragma once

#include <span>
#include <string>

#include "base/diagnostics.h"

namespace kolve {

// readkolvecof: fills ff(1)..ff(mff) (ff[0]..ff[mff-1]) from the coefficient
// file of parameter isel for a time of validity.
//   given     isel   0 foF2, 1 hmF2, 2 B0, 3 B1; any other value names an
//                    "unknown" file, which normally does not exist
//             idate  date of validity, yyyymmdd
//             ihhmm  time of validity, hhmm
//             mff    number of values to read (1064 for a set with trend
//                    term)
//   returned  true when the set was read, ff[0]..ff[mff-1] filled
//             sink   where the missing-file event goes, or null
//   status    a file that does not exist reports kolve_file_missing (file:
//             the 100-column name) to sink, leaves ff untouched and returns
//             false.  Throws
//             InputError (naming the file, the record and the fault) when
//             a file of that name exists but cannot be read (no permission,
//             a directory, a pipe, a loop of symbolic links: record 0 and
//             the system's reason), when the header does not end, the data
//             end before mff values, a record is longer than
//             rec::kMaxRecordLength or a field is not a number; ff is then
//             untouched as well.  A count
//             beyond ff.size() throws std::invalid_argument before the file
//             is looked at.
//   notes     the file name is "KOLVE_" + 12-character parameter code +
//             idate in 8 columns + "_" + ihhmm as 4 digits with leading
//             zeros (4 asterisks when it does not fit) + ".ASC", e.g.
//             KOLVE_foF2_COEFFS_20160523_1200.ASC, looked up in
//             kolve_directory().  The file: header records up to and
//             including the first one whose columns 1-12 are
//             "# END_HEADER", then the values four per record in 16-column
//             fields (columns 1-64), each a real with 8 implied decimals.
//   blocks    none
//   threads   safe
bool readkolvecof(int isel, int idate, int ihhmm, int mff, std::span<float> ff,
                  DiagnosticSink* sink);

// kolve_file_name: the 100-character name (blank-filled) that readkolvecof
// builds.
//   given     isel, idate, ihhmm as for readkolvecof
//   returned  the name
//   threads   safe
std::string kolve_file_name(int isel, int idate, int ihhmm);

// set_kolve_directory, kolve_directory: the directory the coefficient files
// are read from.
//   given     dir; empty (the default) is the working directory; otherwise
//             dir + "/" + name is opened
//   threads   process-wide: set it before threads start reading
void set_kolve_directory(std::string dir);
std::string kolve_directory();

}  // namespace kolve
