// KolveReader: the example run.  For one place and one time of validity it
// computes the modified dip of the place from the main field model, reads the
// four KOLVE coefficient sets (foF2, hmF2, B0, B1) of that time of validity
// and prints a header and one row per quarter hour from 12 hours before to 17
// hours after 00:00 UT of the day of validity.  Command-line arguments are
// accepted and ignored; every input is fixed here.
//
// Exit status: 0 after a normal run; 3 when a coefficient file is missing
// (its message and the whole report are printed, that column from an all-zero
// set); 2 when an input file is unreadable, truncated or malformed (one line
// on standard error naming the file, the record and the fault; nothing on
// standard output); 1 on any other failure.  When a file was not found (a
// missing coefficient file, or a missing field-model file), a final line on
// standard error says to run the program in the directory of its data files;
// standard output is the same as without it.  A report that cannot be
// written (a full disk, a closed pipe or standard output) is a failure: one
// line on standard error with the system's reason, status 1.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "port/readkolvecof.h"
#include "port/map_series.h"
#include "port/dip.h"
#include "base/input_error.h"
#include "port/units.h"

namespace {

// The usual reason for a missing input file: the program was started
// somewhere else than in the directory of its data files.
constexpr const char* kDataDirectoryHint =
    "KolveReader: (run KolveReader in the directory that holds its data files, such as data/)";

// True when the file an input error names does not exist (as opposed to one
// that exists but cannot be read or is malformed).
bool names_missing_file(const kolve::InputError& e) {
  std::error_code ec;
  return !e.file().empty() && !std::filesystem::exists(e.file(), ec) && !ec;
}

// Writes the report on standard output and makes sure it got there: a full
// disk, a closed pipe (with SIGPIPE ignored) or a closed standard output is
// a failure of the run, not a success with nothing written.  Returns 0, or
// the system's error number.
int write_report(const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  if (written && flushed && !std::ferror(stdout)) return 0;
  return errno != 0 ? errno : EIO;
}

constexpr int kCoefficients = 1064;  // 76 spatial functions x 13 + 76 trend terms
using CoefficientSet = std::array<float, kCoefficients>;

// The whole run; returns true when all four coefficient files were found.
// Everything it prints goes to unit 6.
bool run() {
  using kolve::rec::FreeRecord;
  using kolve::rec::write_free;

  // The example place and time of validity.
  const float alati = -11.95f;   // geographic latitude, degrees north
  const float along = 283.13f;   // geographic longitude, degrees east
  const std::int32_t idate = 20160523;
  const float ryear = 2016.6f;   // decimal year of the field model
  const float tov = 12.0f;       // time of validity, UT hours
  const std::int32_t itovhm = 1200;

  float dec = 0.0f, dip = 0.0f, xmagbr = 0.0f, xmodip = 0.0f;
  kolve::igrf_dip(alati, along, ryear, 300.0f, dec, dip, xmagbr, xmodip);

  float hourut = -12.0f;

  // A set whose file is missing stays all zero.
  static CoefficientSet ff2{}, fh2{}, fb0{}, fb1{};
  bool all_found = true;
  all_found &= kolve::readkolvecof(0, idate, itovhm, kCoefficients, ff2);
  all_found &= kolve::readkolvecof(1, idate, itovhm, kCoefficients, fh2);
  all_found &= kolve::readkolvecof(2, idate, itovhm, kCoefficients, fb0);
  all_found &= kolve::readkolvecof(3, idate, itovhm, kCoefficients, fb1);

  write_free(FreeRecord().text("# Kolve Ionospheric Mapping Service (KIMS)"));
  write_free(FreeRecord().text("# https://kolve.example.org"));
  write_free(FreeRecord().text("#"));
  write_free(FreeRecord().text("# Kinetic Observation-based Layer Variability Estimate (KOLVE)"));
  write_free(FreeRecord().text("#"));
  write_free(FreeRecord().text("# KolveReader Example V1.0 by the KolveReader developers ------"));
  write_free(FreeRecord().text("#"));
  write_free(FreeRecord().text("# Location (lat, lon):").real(alati).real(along));
  write_free(FreeRecord().text("# Time of validity   :").integer(idate).integer(itovhm));
  write_free(FreeRecord().text("#"));
  write_free(FreeRecord().text("# [KOLVE is computed for TOV]"));
  write_free(FreeRecord().text("# [Values before TOV are KOLVE backcast]"));
  write_free(FreeRecord().text("# [Backcast values match 24hs of measurements before TOV]"));
  write_free(FreeRecord().text("# [Values after TOV are KOLVE short-term forecast]"));
  write_free(FreeRecord().text("# [All HOUR values are UT relative to 00:00]"));
  write_free(FreeRecord().text("# [Negative HOUR crosses the day boundary; -2 means 22UT]"));
  write_free(FreeRecord().text("#"));
  // Each title ends in the last number column of its field below.
  write_free(FreeRecord()
                 .text("# ____HOUR__      _____foF2__      _____hmF2__       ")
                 .text("______B0__       ______B1__ "));

  // Every quarter hour from -12 to 17 is exact in 32 bits: 117 rows.
  do {
    const float fof2rt = kolve::fout1(xmodip, alati, along, hourut, tov, ff2);
    const float hmf2rt = kolve::fout1(xmodip, alati, along, hourut, tov, fh2);
    const float b0rt = kolve::fout1(xmodip, alati, along, hourut, tov, fb0);
    const float b1rt = kolve::fout1(xmodip, alati, along, hourut, tov, fb1);
    write_free(FreeRecord().real(hourut).real(fof2rt).real(hmf2rt).real(b0rt).real(b1rt));
    hourut = hourut + 0.25f;
  } while (hourut <= 17.0f);
  return all_found;
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  // Unit 6 is collected and written only once the run is through, so that a
  // run stopped by unreadable input leaves nothing half printed.
  std::ostringstream out;
  kolve::rec::set_unit6(&out);
  int status = 0;
  try {
    status = run() ? 0 : 3;
  } catch (const kolve::InputError& e) {
    kolve::rec::set_unit6(nullptr);
    std::cerr << "KolveReader: " << e.what() << '\n';
    if (names_missing_file(e)) std::cerr << kDataDirectoryHint << '\n';
    return 2;
  } catch (const std::exception& e) {
    kolve::rec::set_unit6(nullptr);
    std::cerr << "KolveReader: " << e.what() << '\n';
    return 1;
  } catch (...) {
    kolve::rec::set_unit6(nullptr);
    std::cerr << "KolveReader: unexpected failure\n";
    return 1;
  }
  kolve::rec::set_unit6(nullptr);
  if (const int err = write_report(out.str()); err != 0) {
    std::cerr << "KolveReader: cannot write the report to standard output: "
              << std::strerror(err) << '\n';
    return 1;
  }
  if (status == 3) std::cerr << kDataDirectoryHint << '\n';
  return status;
}
