#include "cli/output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "services/numbers.h"

namespace kolve::cli {

namespace {
// Widest number: -1.23456789e-38 (15 characters).
constexpr int kNumberWidth = 15;
constexpr int kTextWidth = 19;  // "conjugate_footprint"

void pad_left(std::string& out, std::string_view s, int w) {
  if (static_cast<int>(s.size()) < w) out.append(static_cast<std::size_t>(w) - s.size(), ' ');
  out.append(s);
}
void pad_right(std::string& out, std::string_view s, int w) {
  out.append(s);
  if (static_cast<int>(s.size()) < w) out.append(static_cast<std::size_t>(w) - s.size(), ' ');
}

// Text of one row collected in a buffer on the stack and appended to the
// output string in few pieces, instead of one append (with its capacity
// check) per character or number.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter() { flush(); }

  void flush() {
    out_.append(buf_, p_);
    p_ = buf_;
  }
  void put(char c) {
    room(1);
    *p_++ = c;
  }
  void put(std::string_view s) {
    if (s.size() > kCap / 2) {
      flush();
      out_.append(s);
      return;
    }
    room(s.size());
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void spaces(std::size_t n) {
    if (n > kCap / 2) {
      flush();
      out_.append(n, ' ');
      return;
    }
    room(n);
    std::memset(p_, ' ', n);
    p_ += n;
  }
  void real(float v) {
    room(kRealChars);
    p_ = write_real(p_, v);
  }
  void integer(std::int64_t v) {
    room(kIntChars);
    p_ = write_int(p_, v);
  }
  // The text of a number or integer cell, right-aligned in width w.
  void number_right(const Cell& c, int w) {
    if (c.type == Cell::Type::real && !c.shortest && w <= kPadWidth) {
      // The common cell: the digits written in place, then moved right by
      // the blanks they lack with moves of a fixed size (no calls of
      // memset and memmove of a varying length for every number).
      room(kPadWidth + kRealChars);
      char* const s = p_;
      const std::size_t n = static_cast<std::size_t>(write_real(s, c.r) - s);
      if (n <= kMove) {
        const std::size_t pad = n < static_cast<std::size_t>(w) ? static_cast<std::size_t>(w) - n : 0;
        char digits[kMove];
        std::memcpy(digits, s, kMove);
        std::memcpy(s, kBlanks, kPadWidth);
        std::memcpy(s + pad, digits, kMove);
        p_ = s + pad + n;
        return;
      }
      p_ = s;  // longer than any number text: written below
    }
    char tmp[kRealChars];
    char* e = c.type != Cell::Type::real ? write_int(tmp, c.i)
              : c.shortest                 ? std::to_chars(tmp, tmp + sizeof tmp, c.r).ptr
                                           : write_real(tmp, c.r);
    const std::size_t n = static_cast<std::size_t>(e - tmp);
    if (static_cast<int>(n) < w) spaces(static_cast<std::size_t>(w) - n);
    put(std::string_view(tmp, n));
  }

 private:
  static constexpr std::size_t kCap = 1024;
  // The widest column number_right pads in place, and the bytes it moves
  // (more than any number's text).
  static constexpr int kPadWidth = 32;
  static constexpr std::size_t kMove = 16;
  static constexpr char kBlanks[kPadWidth + 1] = "                                ";
  void room(std::size_t n) {
    if (static_cast<std::size_t>(buf_ + kCap - p_) < n) flush();
  }
  std::string& out_;
  char buf_[kCap];
  char* p_ = buf_;
};

void put_cell_text(RowWriter& w, const Cell& c) {
  switch (c.type) {
    case Cell::Type::real:
      if (c.shortest) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, c.r);
        w.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
      } else {
        w.real(c.r);
      }
      break;
    case Cell::Type::integer: w.integer(c.i); break;
    case Cell::Type::text: w.put(c.s); break;
    case Cell::Type::missing: break;
  }
}

void append_csv_field(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) {
    out.append(s);
    return;
  }
  out.push_back('"');
  for (char ch : s) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}
}  // namespace

namespace {
// The length of the well-formed UTF-8 sequence at s[k] (a byte of 0x80 or
// more), 0 when it is none: the lead byte, the continuation bytes, and no
// overlong form, surrogate or code point beyond U+10FFFF.
std::size_t utf8_length(std::string_view s, std::size_t k) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = at(k);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (k + n > s.size()) return 0;
  if (at(k + 1) < lo || at(k + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (at(k + i) < 0x80 || at(k + i) > 0xBF) return 0;
  return n;
}
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  for (std::size_t k = 0; k < s.size(); ++k) {
    const auto ch = static_cast<unsigned char>(s[k]);
    switch (ch) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (ch < 0x20) {
          out.append("\\u00");
          out.push_back(hex[ch >> 4]);
          out.push_back(hex[ch & 15]);
        } else if (ch < 0x80) {
          out.push_back(static_cast<char>(ch));
        } else if (const std::size_t n = utf8_length(s, k); n > 0) {
          out.append(s.substr(k, n));
          k += n - 1;
        } else {
          // A byte of no UTF-8 character (text kept from the input): the
          // replacement character, so that the line stays valid JSON.
          out.append("\\ufffd");
        }
    }
  }
}

Formatter::Formatter(Format format, std::vector<Field> fields, bool batch, std::vector<Field> echo)
    : format_(format), batch_(batch), echo_(echo.size()) {
  fields_ = std::move(echo);
  fields_.insert(fields_.end(), fields.begin(), fields.end());
  for (const Field& f : fields_) {
    const int w = f.text ? kTextWidth : kNumberWidth;
    widths_.push_back(std::max(w, static_cast<int>(std::strlen(f.name))));
  }
}

std::string Formatter::header() const {
  std::string out;
  switch (format_) {
    case Format::table:
      for (std::size_t k = 0; k < fields_.size(); ++k) {
        if (k) out.push_back(' ');
        if (fields_[k].text)
          pad_right(out, fields_[k].name, widths_[k]);
        else
          pad_left(out, fields_[k].name, widths_[k]);
      }
      // The messages of error rows, after the last field.
      if (batch_) out.append(" error");
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out.push_back('\n');
      break;
    case Format::csv:
      for (std::size_t k = 0; k < fields_.size(); ++k) {
        if (k) out.push_back(',');
        out.append(fields_[k].name);
      }
      if (batch_) out.append(",error");
      out.push_back('\n');
      break;
    case Format::json: break;
  }
  return out;
}

void Formatter::row(std::string& out, std::span<const Cell> cells) const {
  const std::size_t n = std::min(cells.size(), fields_.size());
  switch (format_) {
    case Format::table: {
      const std::size_t start = out.size();
      {
        RowWriter w(out);
        for (std::size_t k = 0; k < n; ++k) {
          if (k) w.put(' ');
          const Cell& c = cells[k];
          const int width = widths_[k];
          switch (c.type) {
            case Cell::Type::real:
            case Cell::Type::integer: w.number_right(c, width); break;
            case Cell::Type::missing:
              if (width > 1) w.spaces(static_cast<std::size_t>(width) - 1);
              w.put('-');
              break;
            case Cell::Type::text: {
              const std::string_view t = c.s;
              w.put(t);
              if (static_cast<int>(t.size()) < width) w.spaces(static_cast<std::size_t>(width) - t.size());
              break;
            }
          }
        }
      }
      // No blanks at the end of a line.
      std::size_t end = out.size();
      while (end > start && out[end - 1] == ' ') --end;
      out.resize(end);
      out.push_back('\n');
      break;
    }
    case Format::csv: {
      RowWriter w(out);
      for (std::size_t k = 0; k < n; ++k) {
        if (k) w.put(',');
        if (cells[k].type == Cell::Type::text && cells[k].kept) {
          // A text kept from the input may hold a comma or a quote.
          w.flush();
          append_csv_field(out, cells[k].s);
        } else {
          put_cell_text(w, cells[k]);
        }
      }
      if (batch_) w.put(',');
      w.put('\n');
      break;
    }
    case Format::json: {
      RowWriter w(out);
      w.put('{');
      for (std::size_t k = 0; k < n; ++k) {
        if (k) w.put(", ");
        w.put('"');
        w.put(fields_[k].name);
        w.put("\": ");
        switch (cells[k].type) {
          case Cell::Type::missing: w.put("null"); break;
          case Cell::Type::text:
            w.flush();
            out.push_back('"');
            append_json_string(out, cells[k].s);
            out.push_back('"');
            break;
          default: put_cell_text(w, cells[k]);
        }
      }
      w.put("}\n");
      break;
    }
  }
}

void Formatter::error_row(std::string& out, long line, std::string_view message,
                          std::span<const Cell> echo) const {
  std::string text = "line " + std::to_string(line) + ": ";
  text.append(message);
  // The cells of the row: the echo cells given, every other one missing.
  std::vector<Cell> cells(fields_.size());
  for (std::size_t k = 0; k < echo.size() && k < echo_; ++k) cells[k] = echo[k];
  switch (format_) {
    case Format::table:
      row(out, cells);
      out.back() = ' ';
      out.append(text).push_back('\n');
      break;
    case Format::csv:
      row(out, cells);
      out.pop_back();
      append_csv_field(out, text);
      out.push_back('\n');
      break;
    case Format::json: {
      out.append("{\"line\": ");
      append_int(out, line);
      out.append(", \"error\": \"");
      append_json_string(out, message);
      out.push_back('"');
      // The other columns, missing; an echoed line number is the one above.
      std::string rest;
      row(rest, cells);
      const std::string_view body(rest.data() + 1, rest.size() - 3);  // without {, }\n
      std::size_t from = 0;
      if (echo_ > 0 && std::string_view(fields_[0].name) == "line") {
        // Skip the "line" member (and the comma after it).
        const std::size_t comma = body.find(", ");
        from = comma == std::string_view::npos ? body.size() : comma + 2;
      }
      if (from < body.size()) out.append(", ").append(body.substr(from));
      out.append("}\n");
      break;
    }
  }
}

void FormattedRows::row(std::span<const Cell> cells) {
  if (prefix_.empty()) {
    f_.row(out_, cells);
    return;
  }
  std::array<Cell, 48> all;
  std::size_t n = 0;
  for (const Cell& c : prefix_)
    if (n < all.size()) all[n++] = c;
  for (const Cell& c : cells)
    if (n < all.size()) all[n++] = c;
  f_.row(out_, std::span(all.data(), n));
}

}  // namespace kolve::cli
