// Listing of the KOLVE coefficient sets of a directory by their file names,
// and the choice of the set that applies at a time.
#include "kolvemap/kolve_sets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/input_error.h"

namespace kolve {

namespace {

// Parameter codes in the order of readkolvecof's selector.
constexpr std::array<std::string_view, 4> kCodes = {"foF2", "hmF2", "B0in", "B1in"};

// An empty path means the working directory; it becomes "." so that an error message still names a
// directory.
std::string dir_name(const std::filesystem::path& dir) {
  return dir.empty() ? std::string(".") : dir.string();
}

// n decimal digits at s[pos], or nullopt.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t k = pos; k < pos + n; ++k) {
    // Signs and blanks are refused too, so a result is never negative. Eight digits, the longest
    // field read here, fit an int.
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}

struct Parsed {
  int code;  // index into kCodes
  TimeOfValidity tov;
};

// KOLVE_<code>_COEFFS_yyyymmdd_hhmm.ASC: 6 + 4 + 8 + 8 + 1 + 4 + 4 = 35
// characters.
std::optional<Parsed> parse_name(std::string_view name) {
  constexpr std::string_view kPrefix = "KOLVE_";
  constexpr std::string_view kMiddle = "_COEFFS_";
  constexpr std::string_view kSuffix = ".ASC";
  // The fixed length must be checked first: the offsets below rely on it, and substr throws when
  // its start lies beyond the end.
  if (name.size() != 35) return std::nullopt;
  if (name.substr(0, 6) != kPrefix || name.substr(10, 8) != kMiddle || name[26] != '_' ||
      name.substr(31) != kSuffix) {
    return std::nullopt;
  }
  const auto code = std::find(kCodes.begin(), kCodes.end(), name.substr(6, 4));
  if (code == kCodes.end()) return std::nullopt;
  const auto date = digits(name, 18, 8);
  const auto hhmm = digits(name, 27, 4);
  if (!date || !hhmm) return std::nullopt;
  // For 20160523, 201605 % 100 gives month 5 and the last two digits give day 23. The day isn't
  // compared with the length of its month, so 20160231 passes.
  const int month = *date / 100 % 100, day = *date % 100;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (*hhmm / 100 > 23 || *hhmm % 100 > 59) return std::nullopt;
  return Parsed{static_cast<int>(code - kCodes.begin()), {*date, *hhmm}};
}

}  // namespace

std::string to_string(const TimeOfValidity& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08d %04d", t.date, t.hhmm);
  return buf;
}

KolveSetListing list_kolve_sets(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const fs::path where = dir.empty() ? fs::path(".") : dir;
  std::error_code ec;
  const fs::file_status status = fs::status(where, ec);
  // Tested before ec, which may be set for a missing path as well; the other order would lose this
  // more specific message.
  if (status.type() == fs::file_type::not_found) {
    throw InputError(dir_name(dir), 0, "no such directory");
  }
  if (ec) throw InputError(dir_name(dir), 0, "cannot read the directory: " + ec.message());
  if (!fs::is_directory(status)) throw InputError(dir_name(dir), 0, "not a directory");
  // Which of the four files each time of validity has.
  std::map<TimeOfValidity, std::array<bool, 4>> found;
  fs::directory_iterator it(where, ec);
  if (ec) throw InputError(dir_name(dir), 0, "cannot read the directory: " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto parsed = parse_name(it->path().filename().string());
    if (!parsed) continue;
    // A separate error code keeps a failure on one entry, such as a dangling link, from being
    // taken for a failure of the whole listing.
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    // The first file of a time of validity creates its entry with all four flags false; the order
    // in which the directory yields files doesn't matter.
    found[parsed->tov][static_cast<std::size_t>(parsed->code)] = true;
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop like a
  // normal finish. Without this check a partly read directory would be returned as a full listing.
  if (ec) throw InputError(dir_name(dir), 0, "cannot read the directory: " + ec.message());

  KolveSetListing out;
  // The map iterates by date, then time, so both lists come out ascending without a sort; the
  // binary search in latest_kolve_set depends on that.
  for (const auto& [tov, have] : found) {
    IncompleteKolveSet inc{tov, {}};
    for (std::size_t k = 0; k < kCodes.size(); ++k) {
      if (!have[k]) inc.missing.emplace_back(kCodes[k]);
    }
    if (inc.missing.empty()) {
      out.complete.push_back(tov);
    } else {
      out.incomplete.push_back(std::move(inc));
    }
  }
  return out;
}

TimeOfValidity latest_kolve_set(const KolveSetListing& sets, const TimeOfValidity& t,
                                const std::filesystem::path& dir) {
  // complete is ascending: the last one not after t.
  const auto after = std::upper_bound(sets.complete.begin(), sets.complete.end(), t);
  // With sets at 1200 and 1215 on one day, 1210 finds 1215 as the first later set and returns
  // 1200; 1215 itself returns 1215. When after is begin, every complete set is later than t or
  // there is none.
  if (after != sets.complete.begin()) return *(after - 1);
  std::string why;
  if (sets.complete.empty()) {
    why = "no complete set of the four KOLVE coefficient files";
    if (!sets.incomplete.empty()) {
      why += " (" + std::to_string(sets.incomplete.size()) + " incomplete, the first " +
             to_string(sets.incomplete.front().tov) + ")";
    }
  } else {
    why = "no KOLVE coefficient set at or before " + to_string(t) + "; the earliest is " +
          to_string(sets.complete.front());
  }
  throw InputError(dir_name(dir), 0, why);
}

// Reads the directory anew on each call; for many times, one listing passed to the other overload
// avoids that.
TimeOfValidity latest_kolve_set(const std::filesystem::path& dir, const TimeOfValidity& t) {
  return latest_kolve_set(list_kolve_sets(dir), t, dir);
}

}  // namespace kolve
