// Output of the kolve program: an aligned table, CSV, or one JSON object per
// line.  Missing values are "-" in the table, an empty field in CSV and null
// in JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/command.h"
#include "services/rows.h"

namespace kolve::cli {

using namespace kolve::services;

enum class Format { table, csv, json };

class Formatter {
 public:
  // batch: rows may be error rows (a last "error" column in the table and
  // in CSV).  echo: columns written before the fields in every row (the
  // batch line number and the point's input values); their cells come first
  // in every row.
  Formatter(Format format, std::vector<Field> fields, bool batch, std::vector<Field> echo = {});
  // Every column, the echo columns first.
  const std::vector<Field>& fields() const { return fields_; }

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

// The rows of a point written as the formatter's text.  prefix: cells put
// before those of every row (the echo columns of a batch).
class FormattedRows final : public RowSink {
 public:
  FormattedRows(const Formatter& f, std::string& out, std::span<const Cell> prefix = {})
      : f_(f), out_(out), prefix_(prefix) {}
  void row(std::span<const Cell> cells) override;

 private:
  const Formatter& f_;
  std::string& out_;
  std::span<const Cell> prefix_;
};

// JSON string body with the characters JSON requires escaped.
void append_json_string(std::string& out, std::string_view s);

}  // namespace kolve::cli
