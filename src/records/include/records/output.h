// Formatted record output: records on a stream, free-form records,
// explicit layout fields, and the file of message unit 7.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kolve::rec {

// ---- Records on a stream ------------------------------------------------------
// write_record: one record (the text and a line end) on a stream.  Unit 6
// of a thread, which the legacy layer may point elsewhere, is in
// port/units.h.
//   threads   as the stream
void write_record(std::ostream& os, std::string_view record);

// ---- Free-form records ----------------------------------------------------
// FreeRecord: a free-form record, a leading blank, then the items, each
// separated from the one before by one blank except that two adjacent text
// items are joined.
//   given     text     all characters, trailing blanks included
//             integer  right-aligned in 11 columns
//             real     16 columns, 9 significant digits (see free_real)
//   returned  str(), the record as written, without the line end
//   threads   one object per thread
class FreeRecord {
 public:
  FreeRecord& text(std::string_view s);
  FreeRecord& integer(std::int32_t v);
  FreeRecord& real(float v);
  // The record as written, without the line end.
  const std::string& str() const { return buf_; }

 private:
  enum class Last { none, text, number };
  void separate(Last next);
  std::string buf_ = " ";
  Last last_ = Last::none;
};

// write_free: a free-form record on os (on unit 6: port/units.h).
//   notes     records are never wrapped
//   threads   as the stream
void write_free(std::ostream& os, const FreeRecord& r);

// free_real: a 32-bit real as a free-form item (16 characters), rounded to
// 9 significant digits from the exact binary value (a value exactly halfway between two
// 9-digit decimals goes to the even one, 1419.078125 -> 1419.07812); a
// rounded magnitude in [0.1, 1e9) in fixed notation with 9 - k
// decimals (k digits before the point, 0 below 1) right-aligned in 12 columns
// and 4 blanks; zero as "0.00000000" likewise; any other value as
// [-]d.ddddddddE+xx right-aligned in 16 columns.  NaN and infinities are
// written as "NaN", "Infinity", "-Infinity" right-aligned in 16 columns.
//   threads   safe
std::string free_real(float v);
// free_int: a 32-bit integer as a free-form item, right-aligned in 11
// columns.
//   threads   safe
std::string free_int(std::int32_t v);

// ---- Explicit layout fields -----------------------------------------------
// The field routines below are pure (threads: safe); a value that does not
// fit gives w asterisks.
//
// int_field: integer right-aligned in w columns (leading blanks, '-' for a
// negative value).
std::string int_field(std::int64_t v, int w);
// int_zero_field: integer with at least m digits (leading zeros)
// right-aligned in w columns.  A negative value needs room for its sign
// (-5 with w = m = 4 gives "****").  With m = 0 a zero shows no digit.
std::string int_zero_field(std::int64_t v, int w, int m);
// fixed_field: fixed-point real in w columns with d decimals, rounded to nearest from the
// exact binary value, halfway cases away from zero; a magnitude below 1 is
// written with a leading "0" when there is room; w asterisks when it does not
// fit.  The point is always written ("3." for d = 0), a zero integer part is
// dropped only when the field is exactly one column short of "0.dd" (0.5 in
// F3.2 style gives ".50"), and a value whose sign bit is set keeps its minus
// sign even when it rounds to zero (-0.001 -> "-0.00", which reads back as a
// negative zero).  NaN and infinities as "NaN", "Inf", "-Inf" right-aligned
// (asterisks when w is too small).
std::string fixed_field(double v, int w, int d);
// text_field: text in a field of w columns, left-aligned and blank-padded,
// or cut to w.
std::string text_field(std::string_view s, int w);

// ---- Message unit 7 -------------------------------------------------------
// append_unit7, close_unit7: the file of message unit 7.
// Message unit 7 is a text file in the working directory, created by the
// first record written to it during the run and appended to after that, so
// it holds this run's records only (a file an earlier run left is emptied by
// that first record, and left alone by a run that writes none).  A run that
// writes no warning leaves no file.  Records are written whole (one lock per
// record), so threads may share the unit.  The file is opened in the
// working directory current at the first record and stays open until
// close_unit7; a record that cannot be written (no permission) is dropped
// silently.  The name is never followed through a symbolic link and only a
// regular file is written: when the name is taken by a link, a directory, a
// pipe or a device, append_unit7 says so once (Unit7Write::refused; the
// caller writes the line " The message file kolve_messages.txt is not a
// regular file; its warnings are not written." on its unit 6) and the
// records are dropped until close_unit7.  Each record is appended with one
// write, line end included, so that processes sharing the file keep whole
// lines.  The per-thread unit 7 (write_unit7, which a thread may point at a
// stream) is in port/units.h.
//   threads   safe (one lock)
inline constexpr const char* kUnit7FileName = "kolve_messages.txt";
enum class Unit7Write {
  written,  // appended (or dropped for want of permission)
  dropped,  // dropped: the name was refused before
  refused,  // the name is not a regular file: said now, once
};
Unit7Write append_unit7(std::string_view record);
// Closes unit 7 (the next record reopens the file for appending).
void close_unit7();

}  // namespace kolve::rec
