// Formatted record input: text files read record by record, fixed-field
// numeric conversion and free-format values.
#include "records/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "base/input_error.h"
#include "base/quote.h"

namespace kolve::rec {

// ---- TextFile -------------------------------------------------------------

namespace {
// What a file that is not a regular file is, for the messages.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}
}  // namespace

TextFile::~TextFile() { close(); }

bool TextFile::open(std::string_view name) {
  close();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  name_.assign(name);
  record_ = 0;
  failure_ = OpenFailure{};
  // A name with a NUL in it names no file.
  if (name_.empty() || name_.find('\0') != std::string::npos) {
    failure_ = {true, std::strerror(ENOENT)};
    return false;
  }
  // Only plain files hold records: a directory opens but cannot be read,
  // and a pipe or device could block the reader for ever.  Opening without
  // blocking lets a pipe with no writer be seen and refused too.
  const int fd = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // Absent: nothing of that name (ENOENT covers a dangling link too).
    failure_ = {err == ENOENT, std::strerror(err)};
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    failure_.reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failure_.reason = "not a regular file (" + kind_of(st.st_mode) + ")";
    ::close(fd);
    return false;
  }
  // Plain files never block; clear the flag all the same.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  std::FILE* fp = ::fdopen(fd, "rb");
  if (fp == nullptr) {
    ::close(fd);
    return false;
  }
  fp_ = fp;
  return true;
}

void TextFile::close() {
  if (fp_ != nullptr) {
    std::fclose(fp_);
    fp_ = nullptr;
  }
}

bool TextFile::next(std::string& rec) {
  rec.clear();
  if (fp_ == nullptr) return false;
  bool any = false;
  for (;;) {
    const int c = std::getc(fp_);
    if (c == EOF) {
      if (std::ferror(fp_)) {
        const int err = errno;
        throw InputError(name_, record_ + 1, std::string("read error: ") + std::strerror(err));
      }
      break;
    }
    any = true;
    if (c == '\n') break;
    // One character more than the limit is allowed for the carriage
    // return of a CRLF line end.
    if (rec.size() > kMaxRecordLength) {
      throw InputError(name_, record_ + 1,
                       "record longer than " + std::to_string(kMaxRecordLength) +
                           " characters (not a text file of this kind?)");
    }
    rec.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  // A carriage return before the line end belongs to the line end (also on
  // a last line that has no line feed).
  if (!rec.empty() && rec.back() == '\r') rec.pop_back();
  if (rec.size() > kMaxRecordLength) {
    throw InputError(name_, record_ + 1,
                     "record longer than " + std::to_string(kMaxRecordLength) +
                         " characters (not a text file of this kind?)");
  }
  ++record_;
  return true;
}

std::string fit(std::string_view rec, std::size_t n) {
  std::string out(rec.substr(0, n));
  out.resize(n, ' ');
  return out;
}

// ---- Numeric conversion ---------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds a decimal digit to an exponent, saturating far beyond the range of
// any float so that an absurd exponent cannot overflow the integer.
void push_exponent_digit(long& e, char c) {
  if (e < 100000000L) e = e * 10 + (c - '0');
}

// Converts sign, digit string and decimal exponent (value = digits times
// 10^exp10) to the nearest float.  Rounding happens once, from the decimal
// value itself.  Returns false when the value lies beyond the float range;
// a value below it gives a signed zero or the nearest subnormal.
bool to_float(bool neg, const std::string& digits, long exp10, float& out) {
  // digits "e" exponent: no decimal point, so no locale can misread it.
  std::string s = digits;
  s += 'e';
  s += std::to_string(exp10);
  float v = 0.0f;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::scientific);
  if (r.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow; strtof gives the correctly rounded
    // subnormal or zero, or infinity on overflow.
    errno = 0;
    v = std::strtof(s.c_str(), nullptr);
    if (std::isinf(v)) return false;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

// The common grammar of a real number without blanks:
//   [sign] digits-with-optional-point [exponent]
//   exponent = (E|D|e|d) [sign] digits  |  sign digits
// At least one mantissa digit is needed.  Without a point the last
// `implied` digits are decimals.
bool parse_real_text(std::string_view t, int implied, float& out) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  std::string digits;
  bool point = false;
  long frac = 0;  // digits after the point
  for (; i < n; ++i) {
    const char c = t[i];
    if (is_digit(c)) {
      digits.push_back(c);
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  long ex = 0;
  if (i < n) {
    const char c = t[i];
    bool eneg = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i < n && (t[i] == '+' || t[i] == '-')) {
        eneg = t[i] == '-';
        ++i;
      }
    } else if (c == '+' || c == '-') {
      // A bare signed exponent: 1.5+2 is 1.5E+2.
      eneg = c == '-';
      ++i;
    } else {
      return false;
    }
    if (i >= n) return false;  // an exponent needs digits
    for (; i < n; ++i) {
      if (!is_digit(t[i])) return false;
      push_exponent_digit(ex, t[i]);
    }
    if (eneg) ex = -ex;
  }
  const long scale = point ? frac : (implied > 0 ? implied : 0);
  return to_float(neg, digits, ex - scale, out);
}

}  // namespace

bool parse_fixed_real(std::string_view field, int d, float& out) {
  // Blanks are not significant anywhere in a numeric field.
  std::string t;
  t.reserve(field.size());
  for (char c : field)
    if (c != ' ') t.push_back(c);
  if (t.empty()) {
    out = 0.0f;
    return true;
  }
  return parse_real_text(t, d, out);
}

float read_fixed_real(std::string_view field, int d, const std::string& file, long record) {
  float v = 0.0f;
  if (!parse_fixed_real(field, d, v))
    throw InputError(file, record, "malformed number \"" + quote_body(field) + "\"");
  return v;
}

bool parse_free_int(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool parse_free_real(std::string_view s, float& out) {
  if (s.empty()) return false;
  return parse_real_text(s, 0, out);
}

// ---- Free-format reader ---------------------------------------------------

namespace {
bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }
}  // namespace

// The next value of a read.  The first value of a read starts on a new
// record; later ones continue on the current record and then on the records
// after it.  A run of blanks and commas is one separator.  Returns false at
// end of file.
bool FreeReader::next_token(std::string& tok, bool first) {
  if (first) {
    if (!f_.next(line_)) return false;
    pos_ = 0;
  }
  for (;;) {
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) break;
    if (!f_.next(line_)) return false;
    pos_ = 0;
  }
  const std::size_t start = pos_;
  while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
  tok.assign(line_, start, pos_ - start);
  return true;
}

FreeReader::Status FreeReader::skip_record() {
  if (!f_.next(line_)) return Status::end_of_file;
  pos_ = line_.size();
  return Status::ok;
}

FreeReader::Status FreeReader::read_reals(float* out, int n, int& got) {
  got = 0;
  if (n <= 0) return skip_record();
  std::string tok;
  for (int k = 0; k < n; ++k) {
    if (!next_token(tok, k == 0)) return Status::end_of_file;
    float v = 0.0f;
    if (!parse_free_real(tok, v)) {
      bad_ = quote_body(tok);
      return Status::bad_value;
    }
    out[k] = v;
    ++got;
  }
  return Status::ok;
}

FreeReader::Status FreeReader::read_int(std::int32_t& out) {
  std::string tok;
  if (!next_token(tok, true)) return Status::end_of_file;
  std::int32_t v = 0;
  if (!parse_free_int(tok, v)) {
    bad_ = quote_body(tok);
    return Status::bad_value;
  }
  out = v;
  return Status::ok;
}

FreeReader::Status FreeReader::read_int_reals(std::int32_t& i, float* reals, int n, int& got) {
  got = 0;
  std::string tok;
  if (!next_token(tok, true)) return Status::end_of_file;
  std::int32_t iv = 0;
  if (!parse_free_int(tok, iv)) {
    bad_ = quote_body(tok);
    return Status::bad_value;
  }
  i = iv;
  ++got;
  for (int k = 0; k < n; ++k) {
    if (!next_token(tok, false)) return Status::end_of_file;
    float v = 0.0f;
    if (!parse_free_real(tok, v)) {
      bad_ = quote_body(tok);
      return Status::bad_value;
    }
    reals[k] = v;
    ++got;
  }
  return Status::ok;
}

}  // namespace kolve::rec
