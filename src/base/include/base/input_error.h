// The project's exception for unreadable or missing input.
#pragma once

#include <stdexcept>
#include <string>

namespace kolve {

// InputError: thrown when an input file cannot be opened where that is
// fatal, ends too early, or holds a value that cannot be converted.
//   given     file, record (1-based line number, 0 when no record is
//             concerned), what was wrong
//   returned  file(), record(), reason(), and what(): a message naming all
//             three, e.g.
//   KOLVE_foF2_COEFFS_20160523_1200.ASC, record 12: malformed number "1.2x5E+01"
class InputError : public std::runtime_error {
 public:
  InputError(std::string file, long record, std::string what);

  const std::string& file() const noexcept { return file_; }
  long record() const noexcept { return record_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string file_;
  long record_;
  std::string reason_;
};

}  // namespace kolve
