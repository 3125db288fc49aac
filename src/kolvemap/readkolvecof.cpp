#include "kolvemap/readkolvecof.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "records/input.h"
#include "base/input_error.h"
#include "records/output.h"

namespace kolve {

namespace {

// Process-wide directory of the coefficient files.
std::mutex dir_mutex;
std::string dir_setting;

// Parameter code of a selector, always 12 characters.
std::string_view parameter_code(int isel) {
  switch (isel) {
    case 0: return "foF2_COEFFS_";
    case 1: return "hmF2_COEFFS_";
    case 2: return "B0in_COEFFS_";
    case 3: return "B1in_COEFFS_";
    default: return "unknown     ";
  }
}

constexpr std::size_t kNameLength = 100;
constexpr std::size_t kHeaderLength = 120;
constexpr std::string_view kEndOfHeader = "# END_HEADER";
constexpr int kFieldsPerRecord = 4;
constexpr std::size_t kFieldWidth = 16;
constexpr int kImpliedDecimals = 8;

}  // namespace

void set_kolve_directory(std::string dir) {
  std::lock_guard<std::mutex> lock(dir_mutex);
  dir_setting = std::move(dir);
}

std::string kolve_directory() {
  std::lock_guard<std::mutex> lock(dir_mutex);
  return dir_setting;
}

std::string kolve_file_name(int isel, int idate, int ihhmm) {
  std::string name = "KOLVE_";
  name += parameter_code(isel);
  name += rec::int_field(idate, 8);
  name += "_";
  name += rec::int_zero_field(ihhmm, 4, 4);
  name += ".ASC";
  return rec::text_field(name, static_cast<int>(kNameLength));
}

bool readkolvecof(int isel, int idate, int ihhmm, int mff, std::span<float> ff,
                  DiagnosticSink* sink) {
  if (mff > 0 && static_cast<std::size_t>(mff) > ff.size()) {
    throw std::invalid_argument("readkolvecof: mff exceeds the length of ff");
  }
  const std::string filnam = kolve_file_name(isel, idate, ihhmm);

  // The name without its trailing blanks, below the chosen directory.
  std::string path = filnam.substr(0, filnam.find_last_not_of(' ') + 1);
  if (const std::string dir = kolve_directory(); !dir.empty()) path = dir + "/" + path;

  rec::TextFile f;
  if (!f.open(path)) {
    // Only a file that is not there takes the missing-file path; one that
    // is there but cannot be read is unreadable input, not a missing set
    // to be replaced by zeros.
    if (!f.open_failure().absent)
      throw InputError(path, 0, "cannot be read: " + f.open_failure().reason);
    Diagnostic d;
    d.kind = DiagnosticKind::kolve_file_missing;
    d.routine = "READKOLVECOF";
    d.file = filnam;
    report_to(sink, d);
    return false;
  }

  // Header: every record up to and including the end-of-header record.  Only
  // the first 120 characters of a record are taken.
  std::string record;
  for (;;) {
    if (!f.next(record)) {
      throw InputError(path, f.record_number(),
                       "end of file before the \"# END_HEADER\" record");
    }
    const std::string line = rec::fit(record, kHeaderLength);
    if (std::string_view(line).substr(0, kEndOfHeader.size()) == kEndOfHeader) break;
  }

  // Data: four 16-column fields per record; a short record is blank-filled,
  // so a missing field reads as zero.  The values are collected first so that
  // a failure part way leaves ff as it was.
  std::vector<float> values(static_cast<std::size_t>(std::max(mff, 0)));
  int got = 0;
  while (got < mff) {
    if (!f.next(record)) {
      throw InputError(path, f.record_number(),
                       "end of file after " + std::to_string(got) + " of " +
                           std::to_string(mff) + " coefficients");
    }
    const std::string data = rec::fit(record, kFieldsPerRecord * kFieldWidth);
    for (int k = 0; k < kFieldsPerRecord && got < mff; ++k) {
      const std::string_view field =
          std::string_view(data).substr(static_cast<std::size_t>(k) * kFieldWidth, kFieldWidth);
      values[static_cast<std::size_t>(got)] =
          rec::read_fixed_real(field, kImpliedDecimals, path, f.record_number());
      ++got;
    }
  }
  f.close();
  std::copy(values.begin(), values.end(), ff.begin());
  return true;
}

}  // namespace kolve
