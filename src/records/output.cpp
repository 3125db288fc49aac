// Formatted record output: records on a stream, free-form records,
// explicit layout fields and the file of message unit 7.
#include "records/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace kolve::rec {

// ---- Records on a stream ---------------------------------------------------------------

void write_record(std::ostream& os, std::string_view record) {
  os.write(record.data(), static_cast<std::streamsize>(record.size()));
  os.put('\n');
}

// ---- Free-form records ----------------------------------------------------

void FreeRecord::separate(Last next) {
  // The first item follows the leading blank directly; two text items in a
  // row are joined; every other pair is separated by one blank.
  if (last_ != Last::none && !(last_ == Last::text && next == Last::text)) buf_ += ' ';
  last_ = next;
}

FreeRecord& FreeRecord::text(std::string_view s) {
  separate(Last::text);
  buf_.append(s);
  return *this;
}

FreeRecord& FreeRecord::integer(std::int32_t v) {
  separate(Last::number);
  buf_ += free_int(v);
  return *this;
}

FreeRecord& FreeRecord::real(float v) {
  separate(Last::number);
  buf_ += free_real(v);
  return *this;
}

void write_free(std::ostream& os, const FreeRecord& r) { write_record(os, r.str()); }

namespace {

std::string right_align(std::string_view s, std::size_t w) {
  std::string out;
  if (s.size() < w) out.assign(w - s.size(), ' ');
  out.append(s);
  return out;
}

}  // namespace

std::string free_real(float v) {
  if (std::isnan(v)) return right_align("NaN", 16);
  if (std::isinf(v)) return right_align(v < 0.0f ? "-Infinity" : "Infinity", 16);
  // Both zeros print as an unsigned zero.
  if (v == 0.0f) return "  0.00000000    ";

  // Nine significant digits, rounded from the exact binary value of the
  // float (widening to double is exact).  The layout is chosen from the
  // decimal exponent of the rounded value, so 0.0999999999 that rounds to
  // 0.100000000 is written in fixed notation, and 999999999.6 that rounds to
  // 1.00000000E+09 in exponent form.
  char e[32];
  std::snprintf(e, sizeof e, "%.8e", static_cast<double>(std::fabs(v)));
  // e = "d.ddddddddE+xx" (libc writes 'e' and at least two exponent digits).
  const char* digits_end = e + 10;  // one digit, the point, eight digits
  const int x = std::atoi(digits_end + 1);
  const bool neg = v < 0.0f;

  if (x >= -1 && x <= 8) {
    // Fixed notation: k = x + 1 digits before the point (none below 1, then
    // written as "0."), 9 - k after it.
    char digs[9];
    digs[0] = e[0];
    for (int i = 0; i < 8; ++i) digs[i + 1] = e[2 + i];
    std::string s;
    if (neg) s += '-';
    if (x == -1) {
      s += "0.";
      s.append(digs, 9);
    } else {
      s.append(digs, static_cast<std::size_t>(x + 1));
      s += '.';
      s.append(digs + x + 1, static_cast<std::size_t>(8 - x));
    }
    return right_align(s, 12) + "    ";
  }

  // Exponent form: [-]d.ddddddddE+xx with two exponent digits (the float
  // range needs no more).
  char out[32];
  std::snprintf(out, sizeof out, "%s%.10sE%c%02d", neg ? "-" : "", e, x < 0 ? '-' : '+',
                x < 0 ? -x : x);
  return right_align(out, 16);
}

std::string free_int(std::int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%11ld", static_cast<long>(v));
  return b;
}

// ---- Explicit layout fields -----------------------------------------------

std::string int_field(std::int64_t v, int w) { return int_zero_field(v, w, 1); }

std::string int_zero_field(std::int64_t v, int w, int m) {
  if (w <= 0) return std::string();
  std::string digits;
  if (v == 0 && m <= 0) {
    // With no minimum digit count a zero shows no digit at all.
  } else {
    // Magnitude digits, the most negative value included.
    std::uint64_t u = v < 0 ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char b[24];
    std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(u));
    digits = b;
  }
  if (m > 0 && static_cast<int>(digits.size()) < m)
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  if (v < 0) digits.insert(0, 1, '-');
  if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return right_align(digits, static_cast<std::size_t>(w));
}

std::string fixed_field(double v, int w, int d) {
  if (w <= 0) return std::string();
  if (d < 0) d = 0;
  const std::size_t uw = static_cast<std::size_t>(w);
  auto fit_or_stars = [&](std::string_view s) {
    return s.size() > uw ? std::string(uw, '*') : right_align(s, uw);
  };
  if (std::isnan(v)) return fit_or_stars("NaN");
  if (std::isinf(v)) return fit_or_stars(v < 0.0 ? "-Inf" : "Inf");

  const bool neg = std::signbit(v);
  const double a = std::fabs(v);

  // The exact decimal expansion of the double: a binary value with lowest
  // bit 2^q has exactly -q digits after the point, q = ilogb(a) - 52 for a
  // normal number (subnormals need at most 1074).  Printing that many
  // decimals is exact, so the rounding below sees the true value and a tie
  // is a real tie.
  int exact = a == 0.0 ? 0 : 52 - std::ilogb(a);
  if (exact > 1074) exact = 1074;
  if (exact < 0) exact = 0;
  const int prec = exact > d + 1 ? exact : d + 1;
  // Integer part at most 309 digits, then the point and prec decimals.
  char buf[1500];
  std::snprintf(buf, sizeof buf, "%.*f", prec, a);
  std::string s(buf);
  const std::size_t point = s.find('.');
  std::string ip = s.substr(0, point);
  std::string fp = s.substr(point + 1, static_cast<std::size_t>(d));
  // Round to d decimals, halfway away from zero: the first dropped digit
  // decides (5 or more rounds the magnitude up).
  if (s[point + 1 + static_cast<std::size_t>(d)] >= '5') {
    std::string all = ip + fp;
    std::size_t i = all.size();
    while (i > 0) {
      --i;
      if (all[i] == '9') {
        all[i] = '0';
      } else {
        ++all[i];
        break;
      }
      if (i == 0) all.insert(0, 1, '1');
    }
    ip = all.substr(0, all.size() - static_cast<std::size_t>(d));
    fp = all.substr(all.size() - static_cast<std::size_t>(d));
  }

  // A sign whenever the sign bit is set, so -0.001 shows as "-0.00" and
  // reads back as a negative zero.
  std::string out;
  if (neg) out += '-';
  out += ip;
  out += '.';
  out += fp;
  // A zero integer part is written "0.xx" when there is room and ".xx" when
  // the field is exactly one column short of that (a field without decimals
  // keeps its "0.").
  if (out.size() > uw && ip == "0" && d > 0) {
    out.erase(neg ? 1 : 0, 1);
  }
  return fit_or_stars(out);
}

std::string text_field(std::string_view s, int w) {
  if (w <= 0) return std::string();
  const std::size_t uw = static_cast<std::size_t>(w);
  std::string out(s.substr(0, uw));
  out.resize(uw, ' ');
  return out;
}

// ---- Message unit 7 -------------------------------------------------------

namespace {
std::mutex unit7_mutex;
int unit7_fd = -1;
// The name was found taken by something that is not a regular file (a
// symbolic link, a directory, a pipe): said once, then nothing is tried
// until close_unit7.
bool unit7_refused = false;

// The files this process has started as unit 7, by the absolute name they
// had when started.  The first record of a run replaces whatever an earlier
// run left under the name; reopening one of these after close_unit7 appends
// to it.  (The name, not the inode: a file system may hand a deleted file's
// inode to the next new file.)
std::vector<std::string> unit7_started;

std::string unit7_path() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) return std::string();
  return (dir / kUnit7FileName).string();
}

bool started_by_this_run(const std::string& path) {
  if (path.empty()) return false;
  for (const std::string& p : unit7_started)
    if (p == path) return true;
  return false;
}
}  // namespace

Unit7Write append_unit7(std::string_view record) {
  std::lock_guard<std::mutex> lock(unit7_mutex);
  if (unit7_fd < 0) {
    if (unit7_refused) return Unit7Write::dropped;
    // The file comes into being with the first record of the run.
    const std::string path = unit7_path();
    const bool ours = started_by_this_run(path);
    // Never through a symbolic link planted at the name (its target would
    // be emptied), never into a pipe or device: O_NOFOLLOW, no blocking on
    // a pipe without reader, and only a regular file is kept.  Every
    // record goes to the end of the file (O_APPEND), so processes sharing
    // the file do not overwrite each other's lines.
    const int fd = ::open(kUnit7FileName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK |
                                              O_CLOEXEC, 0644);
    struct stat st;
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      // A warning that cannot be written is dropped: the warnings never
      // decide a result.  A name taken by something else than a regular
      // file is said once, on unit 6, since the caller may want to know.
      if (fd >= 0 || err == ELOOP || err == ENXIO || err == EISDIR) {
        unit7_refused = true;
        return Unit7Write::refused;
      }
      return Unit7Write::written;
    }
    // The first record of a run replaces what an earlier run left.
    if (!ours && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return Unit7Write::written;
    }
    unit7_fd = fd;
    if (!ours && !path.empty()) unit7_started.push_back(path);
  }
  // One write per record, line end included, so that a line is never
  // split by another writer's.
  std::string line(record);
  line.push_back('\n');
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(unit7_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return Unit7Write::written;
}

void close_unit7() {
  std::lock_guard<std::mutex> lock(unit7_mutex);
  if (unit7_fd >= 0) {
    ::close(unit7_fd);
    unit7_fd = -1;
  }
  unit7_refused = false;
}

}  // namespace kolve::rec
