// The values of a batch line: how a line is cut into values (blanks,
// commas, CSV quotes, a date with its time of day), how the values are put
// over the point options (by position, or by the columns of a header line),
// and the header line itself.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_text.h"
#include "services/command.h"

namespace kolve::cli {

using services::Command;
using services::Point;
using services::kMaxOptions;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How the values of a batch line are matched to the point values: by
// their order (no header line), or by the names of the header line that
// starts the input.
struct Columns {
  long header_line = 0;          // the header's line number, 0: none
  std::string header_text;       // the header as read (copies further on are skipped)
  std::vector<int> option;       // per column: the point option it holds, -1: another column
  std::vector<int> extra;        // per column: its place among the extra columns, -1: none
  std::vector<std::string> extra_names;  // the output names of the extra columns
  bool by_name() const { return header_line > 0; }
};

// s[start, end) is a date YYYY-MM-DD followed by one blank and the hh: of a
// time.
inline bool starts_date_and_time(std::string_view s, std::size_t start, std::size_t end) {
  const char* d = s.data() + start;
  if (!(is_digit(d[0]) && is_digit(d[3]) && d[4] == '-' && d[7] == '-' && is_digit(d[9]))) return false;
  return end + 3 < s.size() && s[end] == ' ' && is_digit(s[end + 1]) && is_digit(s[end + 2]) &&
         s[end + 3] == ':';
}

// Calls value(token) for every value of a batch line and gap() for every
// value left out, in order.  Values are separated by blanks, by a comma, or
// by a comma with blanks around it; a comma field with nothing in it
// ("50,,2016.6", or a line that starts with a comma) is a value left out.
// A date and a time of day with one blank between them are one value.  A
// value may be written in CSV double quotes ("50.1", a doubled quote inside
// standing for one); the quotes are not part of it, and "" is a value left
// out.  One pass over the line: this runs for every point of a batch.
template <class Value, class Gap>
void for_each_value(std::string_view s, Value&& value, Gap&& gap) {
  const std::size_t n = s.size();
  std::size_t pos = 0;
  std::string unquoted;
  for (;;) {
    bool empty = true;  // nothing in this comma field yet
    for (;;) {
      while (pos < n && is_blank(s[pos])) ++pos;
      if (pos >= n || s[pos] == ',') break;
      const std::size_t start = pos;
      if (s[pos] == '"') {
        // Up to the closing quote, over blanks and commas.
        ++pos;
        while (pos < n) {
          if (s[pos] == '"') {
            if (pos + 1 < n && s[pos + 1] == '"') {
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          ++pos;
        }
      }
      pos = value_end(s, pos);
      // A date, one blank and a time of day ("2026-12-25 00:00:10", as
      // pandas writes an instant) are one value.
      if (pos - start == 10 && starts_date_and_time(s, start, pos)) {
        pos = value_end(s, pos + 1);
      }
      std::string_view tok = s.substr(start, pos - start);
      empty = false;
      if (tok.front() == '"' && unquote_csv_field(tok, unquoted)) {
        if (unquoted.empty()) {
          gap();
          continue;
        }
        tok = unquoted;
      }
      value(tok);
    }
    if (empty) gap();
    if (pos >= n) return;
    ++pos;  // the comma
  }
}

// The texts of a line the rows write back: the tokens of the year options
// (a date is echoed as typed) and the values of a header's other columns.
struct LineTexts {
  std::array<std::string, kMaxOptions> typed;
  std::vector<std::string> extras;
  std::vector<bool> extra_given;
  // The point options of the command the texts were last read for, in
  // batch order, and its year options: found once, not on every line.
  const Command* plan_of = nullptr;
  std::array<unsigned char, kMaxOptions> points{};
  std::array<unsigned char, kMaxOptions> years{};
  std::size_t n_points = 0, n_years = 0;
};

// The number of point options of cmd.
int point_count(const Command& cmd);

// Puts the value tok of the count-th field of a line into option k.
void put_value(const Command& cmd, std::size_t k, int count, std::string_view tok, Point& p,
               LineTexts& texts);

// Puts the values of a batch line over the point options: without a header
// in the options' batch order, with one by its columns; a value left out
// keeps the option's value, so that the values after it stay in their
// columns.  Throws PointError for a value that does not fit.
void read_line_values(const Command& cmd, const Columns& cols, std::string_view s, Point& p,
                      LineTexts& texts);

// A line of column names: the names of the point options in their batch
// order (all of them or the first few), as a file written for the batch may
// start with (lat,lon,height,year).
bool is_header_line(const Command& cmd, std::string_view s);

// True when every value of the line is a column name: the line is a
// header, not a point.
bool is_names_line(std::string_view s);

// An extra column's name as the output writes it (printable ASCII but for
// the quote, the backslash and the comma).
std::string output_name(std::string_view name);

// Reads the header line s (line number line) of a batch of cmd into cols.
// Throws UsageError when it names none of the point values or names one
// twice.  taken: the output's own column names, which an extra column does
// not repeat (it gets the prefix in_).
void read_header(const Command& cmd, std::string_view s, long line,
                 const std::vector<std::string>& taken, Columns& cols);

}  // namespace kolve::cli
