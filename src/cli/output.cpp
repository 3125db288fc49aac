#include "cli/output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "cli/numbers.h"

namespace kolve::cli {

Cell Cell::real(float v) {
  Cell c;
  if (std::isfinite(v)) {
    c.type = Type::real;
    c.r = v;
  }
  return c;
}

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

void append_cell_text(std::string& out, const Cell& c) {
  switch (c.type) {
    case Cell::Type::real:
      if (c.shortest) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, c.r);
        out.append(buf, r.ptr);
      } else {
        append_real(out, c.r);
      }
      break;
    case Cell::Type::integer: append_int(out, c.i); break;
    case Cell::Type::text: out.append(c.s); break;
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

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  for (unsigned char ch : s) {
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
        } else {
          out.push_back(static_cast<char>(ch));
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
      std::string item;
      for (std::size_t k = 0; k < n; ++k) {
        if (k) out.push_back(' ');
        item.clear();
        if (cells[k].type == Cell::Type::missing)
          item.push_back('-');
        else
          append_cell_text(item, cells[k]);
        if (cells[k].type == Cell::Type::text)
          pad_right(out, item, widths_[k]);
        else
          pad_left(out, item, widths_[k]);
      }
      while (out.size() > start && out.back() == ' ') out.pop_back();
      out.push_back('\n');
      break;
    }
    case Format::csv:
      for (std::size_t k = 0; k < n; ++k) {
        if (k) out.push_back(',');
        if (cells[k].type == Cell::Type::text)
          append_csv_field(out, cells[k].s);
        else
          append_cell_text(out, cells[k]);
      }
      if (batch_) out.push_back(',');
      out.push_back('\n');
      break;
    case Format::json:
      out.push_back('{');
      for (std::size_t k = 0; k < n; ++k) {
        if (k) out.append(", ");
        out.push_back('"');
        out.append(fields_[k].name);
        out.append("\": ");
        switch (cells[k].type) {
          case Cell::Type::missing: out.append("null"); break;
          case Cell::Type::text:
            out.push_back('"');
            append_json_string(out, cells[k].s);
            out.push_back('"');
            break;
          default: append_cell_text(out, cells[k]);
        }
      }
      out.append("}\n");
      break;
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

void Emitter::row(std::span<const Cell> cells) {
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
