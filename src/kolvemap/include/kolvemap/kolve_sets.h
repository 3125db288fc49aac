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

// to_string: "20160523 1200" (date in 8 digits, time in 4).
//   threads   safe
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

// list_kolve_sets: the sets of a directory, by their file names.
//   given     dir  directory to list; "" is the working directory
//   returned  the complete times of validity (all four files present) and
//             the incomplete ones with the codes of their missing files,
//             both ascending
//   status    throws InputError (file: the directory, record 0) when the
//             directory does not exist, is not a directory, or cannot be
//             read
//   notes     a file counts when its name is exactly
//             KOLVE_<code>_COEFFS_yyyymmdd_hhmm.ASC with code foF2, hmF2,
//             B0in or B1in (the names readkolvecof opens), month 01 to 12,
//             day 01 to 31 and time 0000 to 2359, and it is a regular file
//             or a link to one; anything else in the directory is ignored.
//             The files are not opened.
//   blocks    none
//   threads   safe
KolveSetListing list_kolve_sets(const std::filesystem::path& dir);

// latest_kolve_set: the set that applies at a time.
//   given     sets  a listing from list_kolve_sets
//             t     the time, date and hhmm
//             dir   the directory the listing came from, for the message
//   returned  the latest complete time of validity at or before t
//   status    throws InputError (file: dir, record 0) when there is none,
//             naming t and the earliest complete set, or saying that there
//             is no complete set (and how many incomplete ones there are)
//   blocks    none
//   threads   safe
TimeOfValidity latest_kolve_set(const KolveSetListing& sets, const TimeOfValidity& t,
                                const std::filesystem::path& dir);

// latest_kolve_set: list_kolve_sets(dir), then the set that applies at t;
// throws as both.
TimeOfValidity latest_kolve_set(const std::filesystem::path& dir, const TimeOfValidity& t);

}  // namespace kolve
