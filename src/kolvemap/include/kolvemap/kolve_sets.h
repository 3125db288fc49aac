// The times of validity of the KOLVE coefficient sets in a directory.
//
// KOLVE services publish one set of four coefficient files (foF2, hmF2, B0,
// B1) per time of validity, for example every 15 minutes of a day.  These
// routines find the sets present in a directory and pick the one that
// applies at a given time: the latest time of validity at or before it.
// Only the file names are looked at; the files are read by readkolvecof.
#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <vector>

namespace kolve {

// A time of validity: date yyyymmdd and time hhmm (UT), as in the file
// names.  Ordered by date, then time.
struct TimeOfValidity {
  int date = 0;  // yyyymmdd
  int hhmm = 0;  // hhmm, 0000 to 2359
  auto operator<=>(const TimeOfValidity&) const = default;
};

// "20160523 1200".
std::string to_string(const TimeOfValidity& t);

// A time of validity some of whose four files are missing.
struct IncompleteKolveSet {
  TimeOfValidity tov;
  std::vector<std::string> missing;  // parameter codes, of foF2, hmF2, B0in, B1in
};

struct KolveSetListing {
  std::vector<TimeOfValidity> complete;        // ascending
  std::vector<IncompleteKolveSet> incomplete;  // ascending by time of validity
};

// The sets of the directory dir.
//   dir  directory to list; "" is the working directory
// A file counts when its name is exactly KOLVE_<code>_COEFFS_yyyymmdd_hhmm.ASC
// with code foF2, hmF2, B0in or B1in (the names readkolvecof opens), a date
// with month 01 to 12 and day 01 to 31, and a time 0000 to 2359; regular
// files and links to them count, anything else in the directory is ignored.
// A time of validity with all four files is complete; one with fewer is
// reported with the codes of its missing files.
// Throws InputError (file: the directory, record 0) when the directory does
// not exist, is not a directory, or cannot be read.
// Thread safety: none needed; reads only the directory.
KolveSetListing list_kolve_sets(const std::filesystem::path& dir);

// The latest complete time of validity of the listing at or before t.
// Throws InputError (file: dir, record 0) when there is none, naming t and
// the earliest complete set (or saying that there is no complete set, and
// how many incomplete ones were found).
//   dir  the directory the listing came from, for the message
TimeOfValidity latest_kolve_set(const KolveSetListing& sets, const TimeOfValidity& t,
                                const std::filesystem::path& dir);

// list_kolve_sets(dir) and latest_kolve_set at t.
TimeOfValidity latest_kolve_set(const std::filesystem::path& dir, const TimeOfValidity& t);

}  // namespace kolve
