#include "batch_lines.h"

#include <algorithm>

#include "base/quote.h"
#include "services/errors.h"
#include "services/header_names.h"
#include "services/longitude.h"
#include "services/model_year.h"
#include "services/numbers.h"

namespace kolve::cli {

using namespace services;

int point_count(const Command& cmd) {
  int np = 0;
  for (const OptionInfo& o : cmd.options) np += o.point ? 1 : 0;
  return np;
}

// Puts the value tok of the count-th field of a line into option k.
void put_value(const Command& cmd, std::size_t k, int count, std::string_view tok, Point& p,
               LineTexts& texts) {
  const OptionInfo& o = cmd.options[k];
  Value& v = p.v[k];
  if (o.kind == Kind::year) {
    const std::string why = parse_year(tok, v);
    if (!why.empty())
      throw PointError("value " + std::to_string(count) + " (" + o.name + "): " + why);
    texts.typed[k].assign(tok);
  } else if (o.kind == Kind::real ? !(o.longitude ? parse_longitude(tok, v.r) : parse_real(tok, v.r))
                                  : !parse_int(tok, v.i)) {
    throw PointError("value " + std::to_string(count) + " (" + o.name + "): " + quote_value(tok) +
                     " is not " + (o.kind == Kind::real ? "a finite number" : "an integer"));
  }
  v.set = true;
}

// Puts the values of a batch line over the point options: without a header
// in the options' batch order, with one by its columns; a value left out
// keeps the option's value, so that the values after it stay in their
// columns.
void read_line_values(const Command& cmd, const Columns& cols, std::string_view s, Point& p,
                      LineTexts& texts) {
  if (texts.plan_of != &cmd) {
    texts.n_points = texts.n_years = 0;
    for (std::size_t k = 0; k < cmd.options.size() && k < static_cast<std::size_t>(kMaxOptions); ++k) {
      if (cmd.options[k].point) texts.points[texts.n_points++] = static_cast<unsigned char>(k);
      if (cmd.options[k].kind == Kind::year) texts.years[texts.n_years++] = static_cast<unsigned char>(k);
    }
    texts.plan_of = &cmd;
  }
  for (std::size_t y = 0; y < texts.n_years; ++y) texts.typed[texts.years[y]].clear();
  if (cols.by_name()) {
    texts.extras.assign(cols.extra_names.size(), std::string());
    texts.extra_given.assign(cols.extra_names.size(), false);
    const std::size_t ncols = cols.option.size();
    std::size_t c = 0;  // the column of the next value
    for_each_value(
        s,
        [&](std::string_view tok) {
          if (c >= ncols)
            throw PointError("more than " + std::to_string(ncols) + " values (the header of line " +
                             std::to_string(cols.header_line) + " names " + std::to_string(ncols) +
                             " columns)");
          if (cols.option[c] >= 0) {
            put_value(cmd, static_cast<std::size_t>(cols.option[c]), static_cast<int>(c + 1), tok, p, texts);
          } else if (cols.extra[c] >= 0) {
            texts.extras[static_cast<std::size_t>(cols.extra[c])].assign(tok);
            texts.extra_given[static_cast<std::size_t>(cols.extra[c])] = true;
          }
          ++c;
        },
        [&] { ++c; });
    return;
  }
  const std::size_t n = texts.n_points;
  std::size_t i = 0;  // the point option (in batch order) the next value is for
  int count = 0;      // values and empty fields so far
  for_each_value(
      s,
      [&](std::string_view tok) {
        ++count;
        if (i >= n) throw PointError("more than " + std::to_string(n) + " values");
        put_value(cmd, texts.points[i], count, tok, p, texts);
        ++i;
      },
      [&] {
        if (i >= n) return;
        ++count;
        ++i;
      });
}

// A line of column names: the names of the point options in their batch
// order (all of them or the first few), as a file written for the batch may
// start with (lat,lon,height,year).
bool is_header_line(const Command& cmd, std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '"'))
    return false;
  std::size_t k = 0;
  bool ok = true;
  int names = 0;
  for_each_value(
      s,
      [&](std::string_view tok) {
        while (k < cmd.options.size() && !cmd.options[k].point) ++k;
        if (k >= cmd.options.size() || tok != cmd.options[k].name) ok = false;
        ++k;
        ++names;
      },
      [&] { ok = false; });
  return ok && names > 0;
}

// True when every value of the line is a column name (is_column_name): the
// line is a header, not a point.
bool is_names_line(std::string_view s) {
  bool names = true;
  int count = 0;
  for_each_value(
      s,
      [&](std::string_view tok) {
        names = names && is_column_name(tok);
        ++count;
      },
      [] {});
  return names && count > 0;
}

// An extra column's name as the output writes it: printable ASCII but for
// the quote, the backslash and the comma (others become '_'), so that it is
// a valid name in every format.
std::string output_name(std::string_view name) {
  std::string out(name.substr(0, 64));
  for (char& c : out)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == ',') c = '_';
  return out;
}

// Reads the header line s (line number line) of a batch of cmd into cols.
// Throws UsageError when it names none of the point values or names one
// twice.  taken: the output's own column names, which an extra column does
// not repeat (it gets the prefix in_).
void read_header(const Command& cmd, std::string_view s, long line,
                 const std::vector<std::string>& taken, Columns& cols) {
  cols = Columns{};
  cols.header_line = line;
  cols.header_text.assign(s);
  int named = 0;
  std::vector<int> column_of(cmd.options.size(), -1);
  for_each_value(
      s,
      [&](std::string_view tok) {
        const int k = point_option_named(cmd, tok);
        const int c = static_cast<int>(cols.option.size());
        cols.option.push_back(k);
        cols.extra.push_back(-1);
        if (k >= 0) {
          int& first = column_of[static_cast<std::size_t>(k)];
          if (first >= 0)
            throw UsageError("line " + std::to_string(line) + ": the header names " +
                             cmd.options[static_cast<std::size_t>(k)].name + " twice (columns " +
                             std::to_string(first + 1) + " and " + std::to_string(c + 1) + ")");
          first = c;
          ++named;
          return;
        }
        std::string name = output_name(tok);
        if (std::find(taken.begin(), taken.end(), name) != taken.end()) name.insert(0, "in_");
        cols.extra.back() = static_cast<int>(cols.extra_names.size());
        cols.extra_names.push_back(std::move(name));
      },
      [&] {
        // A column without a name is read over.
        cols.option.push_back(-1);
        cols.extra.push_back(-1);
      });
  if (named == 0)
    throw UsageError("line " + std::to_string(line) + ": the header " + rec::quote_token(s) +
                     " names none of the point values of kolve " + cmd.name + ": " +
                     point_names_of(cmd) + " (in any case, in any order)");
}

}  // namespace kolve::cli
