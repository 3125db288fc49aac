// Formatted record input: text files read record by record, fixed-field
// numeric conversion and free-format (list-directed) values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kolve::rec {

// TextFile: a text file opened by name for sequential reading of records
// (lines).
//   notes     the line end ("\n", or "\r\n": a carriage return before the
//             line end is dropped, also at the very end of a last line) is
//             not part of a record.  A last line without line end is a
//             record; NUL bytes are ordinary characters.  A record may be
//             up to kMaxRecordLength characters long; a longer one is
//             refused (InputError), so that a damaged or foreign file (one
//             huge line, a disk image) cannot take memory without bound.
//             Closing happens in the destructor at the latest.
//   status    open returns false and leaves why in open_failure(); next
//             throws InputError (see below)
//   threads   one object per thread
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing file; trailing blanks of the name are not part of it.
  // Returns false when the file cannot be opened (missing, no permission, a
  // directory, anything but a plain file); open_failure() then says which.
  bool open(std::string_view name);

  // Why the last open returned false: absent is true only when no file of
  // that name exists (the name or a directory on its way does not exist,
  // or it is a dangling symbolic link); reason is the system's wording
  // ("No such file or directory", "Permission denied", "not a regular
  // file (a directory)", ...).  Both are empty/false after a successful
  // open.
  struct OpenFailure {
    bool absent = false;
    std::string reason;
  };
  const OpenFailure& open_failure() const { return failure_; }
  void close();
  bool is_open() const { return fp_ != nullptr; }

  // Reads the next record into rec.  Returns false at end of file (rec is
  // then empty).  Throws InputError when the file cannot be read or the
  // record is longer than kMaxRecordLength.
  bool next(std::string& rec);

  // Number of the record last read (1 for the first), 0 before any.
  long record_number() const { return record_; }
  const std::string& name() const { return name_; }

 private:
  std::FILE* fp_ = nullptr;
  std::string name_;
  long record_ = 0;
  OpenFailure failure_;
};

// The longest record TextFile reads: far beyond any record of the
// coefficient files (at most a few hundred characters), small enough that
// a file without line ends is refused after a megabyte.
inline constexpr std::size_t kMaxRecordLength = 1u << 20;

// fit: the record cut or blank-padded to exactly n characters.
//   threads   safe
std::string fit(std::string_view rec, std::size_t n);

// parse_fixed_real: fixed-field numeric input of a real with d implied
// decimals.
//   given     field, the columns of the field; d, the implied decimals
//   returned  out, the nearest 32-bit float
//   status    false when the field is not a number by these rules (out
//             untouched)
//   notes     blanks anywhere are ignored; an all-blank field is zero;
//             optional sign, digits with or without a decimal point; without
//             a point the last d digits are decimals; optional exponent: E
//             or D (either case) and a signed or unsigned integer, or a sign
//             and an integer with no letter (1.5+2 is 150)
//   threads   safe
bool parse_fixed_real(std::string_view field, int d, float& out);

// read_fixed_real: as parse_fixed_real, returning the value.
//   status    a malformed field throws InputError naming the file, the
//             record and the field's text
//   threads   safe
float read_fixed_real(std::string_view field, int d, const std::string& file, long record);

// FreeReader: free-format (list-directed) values from a TextFile.
//   notes     values are separated by blanks, commas, tabs or record ends; a
//             run of them counts as one separator (there are no null
//             values).  Each read starts with a new record; a read of
//             several values continues onto further records as needed; what
//             follows the last value a read needs on its record is ignored.
//   status    each read returns a Status; the file's read errors throw
//             InputError
//   threads   one object per thread
class FreeReader {
 public:
  enum class Status {
    ok,           // every value was read
    end_of_file,  // the file ended before the list was complete
    bad_value     // a value could not be converted; text() says which
  };

  explicit FreeReader(TextFile& f) : f_(f) {}

  // A read with an empty list: consumes one record.
  Status skip_record();
  // Reads n reals into out[0] to out[n-1] (n = 0 consumes one record, as
  // skip_record).  got receives the number of values converted before the
  // read stopped; those keep their places, the others are not touched.
  Status read_reals(float* out, int n, int& got);
  Status read_int(std::int32_t& out);
  // Reads one integer then n reals in one read (a header such as
  // "13 6371.2 2015.0").  got counts every value converted, the integer
  // included (3 for that header read whole).
  Status read_int_reals(std::int32_t& i, float* reals, int n, int& got);

  // The offending value after bad_value, as a message shows it
  // (rec::quote_body: escaped to plain ASCII, at most 40 characters).
  const std::string& text() const { return bad_; }
  long record_number() const { return f_.record_number(); }

 private:
  bool next_token(std::string& tok, bool first);
  TextFile& f_;
  std::string line_;
  std::size_t pos_ = 0;
  std::string bad_;
};

// parse_free_int, parse_free_real: free-format conversion of one value.
//   given     s, the value's text: an optionally signed integer (no point,
//             no exponent); or an optionally signed real with or without
//             point and exponent (E or D, either case, or a bare signed
//             exponent as in fixed fields)
//   returned  out
//   status    false when the text is not such a value or out of range (a
//             real below the float range reads as zero or the nearest
//             subnormal)
//   threads   safe
bool parse_free_int(std::string_view s, std::int32_t& out);
bool parse_free_real(std::string_view s, float& out);

}  // namespace kolve::rec
