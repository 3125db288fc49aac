/*
 * Composes the message of an input error at construction; a record of 0 or below is left out.
 */
#include "base/input_error.h"

namespace kolve {

namespace {
std::string compose(const std::string& file, long record, const std::string& what) {
  std::string m = file.empty() ? std::string("(no file)") : file;
  if (record > 0) m += ", record " + std::to_string(record);
  m += ": ";
  m += what;
  return m;
}
}  // namespace

// The base is initialized first, so compose reads file and what before the moves.
InputError::InputError(std::string file, long record, std::string what)
    : std::runtime_error(compose(file, record, what)),
      file_(std::move(file)),
      record_(record),
      reason_(std::move(what)) {}

}  // namespace kolve
