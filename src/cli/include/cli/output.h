// Output of the kolve program: an aligned table, CSV, or one JSON object per
// line.  Missing values are "-" in the table, an empty field in CSV and null
// in JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace kolve::cli {

enum class Format { table, csv, json };

class Formatter {
 public:
  // batch: rows may be error rows (a last "error" column in the table and
  // in CSV).  echo: columns written before the fields in every row (the
  // batch line number and the point's input values); their cells come first
  // in every row.
  Formatter(Format format, std::vector<Field> fields, bool batch, std::vector<Field> echo = {});

  // The header line (with its line end); empty for JSON.
  std::string header() const;
  // One row; cells in the order of the fields.
  void row(std::string& out, std::span<const Cell> cells) const;
  // The row of a batch line that could not be evaluated: the same columns
  // as a good row (echo cells as given, every field missing) and the
  // message: in the error column of the table and of CSV ("line N: ..."),
  // as "line" and "error" members in JSON.
  void error_row(std::string& out, long line, std::string_view message,
                 std::span<const Cell> echo = {}) const;

  Format format() const { return format_; }

 private:
  Format format_;
  std::vector<Field> fields_;
  std::vector<int> widths_;
  bool batch_;
  std::size_t echo_ = 0;  // the first echo_ fields are echo columns
};

// Receives the cells of the rows of a point when a caller wants the numbers
// themselves rather than text (the Python package).
class RowSink {
 public:
  virtual void row(std::span<const Cell> cells) = 0;

 protected:
  ~RowSink() = default;
};

// Where a subcommand puts the rows of one point and its warnings: formatted
// text, or the cells handed to a RowSink.  prefix: cells put before those of
// every formatted row (the echo columns of a batch).
class Emitter {
 public:
  Emitter(const Formatter& f, std::string& out, std::vector<std::string>& warnings,
          std::span<const Cell> prefix = {})
      : f_(&f), out_(&out), warnings_(warnings), prefix_(prefix) {}
  Emitter(RowSink& sink, std::vector<std::string>& warnings) : sink_(&sink), warnings_(warnings) {}
  void row(std::initializer_list<Cell> cells) { row(std::span(cells.begin(), cells.size())); }
  void row(std::span<const Cell> cells);
  // A warning for stderr; the same text is written once per run.
  void warn(std::string message) { warnings_.push_back(std::move(message)); }

 private:
  const Formatter* f_ = nullptr;
  std::string* out_ = nullptr;
  RowSink* sink_ = nullptr;
  std::vector<std::string>& warnings_;
  std::span<const Cell> prefix_;
};

// JSON string body with the characters JSON requires escaped.
void append_json_string(std::string& out, std::string_view s);

}  // namespace kolve::cli
