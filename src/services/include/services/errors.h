// The errors of the services, as both front ends report them: the program
// as an error line or an error row and its exit status, the Python package
// as its exceptions naming the argument and the point.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolve::services {

// The exceptions a service raises.  option: the index (into the service's
// options) of the value the error is about, -1 when it is about no single
// option or the raising code does not know the index.  subject: the
// quantity as the message names it ("latitude", "day of year"), for code
// that checks a value without knowing which option holds it; nullptr when
// not given.  current_error finds the option from either.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int option = -1)
      : std::runtime_error(message), option_(option) {}
  Failure(const char* subject, const std::string& message)
      : std::runtime_error(message), subject_(subject) {}
  int option() const { return option_; }
  const char* subject() const { return subject_; }

 private:
  int option_ = -1;
  const char* subject_ = nullptr;
};

// A wrong command line or call (unknown option, a value that is not a
// number, ...): the program writes one line on stderr and exits with 2.
struct UsageError : Failure {
  using Failure::Failure;
};
// A point that cannot be evaluated (latitude out of range, ...): in a batch
// the line gets an error row and the batch goes on.
struct PointError : Failure {
  using Failure::Failure;
};
// Something that stops the whole run (a data file that cannot be read).
struct FatalError : Failure {
  using Failure::Failure;
};

// One error of a run, in the terms both front ends report.
struct ServiceError {
  enum class Kind {
    none,
    value,      // an input value that is not a number of the option's kind
    usage,      // an option that the service refuses (as a wrong command line)
    point,      // a point the service refuses (latitude out of range, ...)
    fatal,      // the run cannot go on (a data file that cannot be read)
    cancelled,  // the caller asked to stop before the points were done
  } kind = Kind::none;
  int option = -1;        // the option (a point column) it is about; -1: none known
  std::size_t index = 0;  // the point (0 for errors before any point)
  std::string message;    // the text the program writes, without its prefixes
};

struct Command;

// The error of the exception being handled, for point `index` of a run of
// cmd; call only inside a catch block.  PointError gives `point`,
// UsageError `usage`, FatalError and a data file that cannot be read
// (InputError) `fatal`, any other exception `otherwise`.  The option is the
// exception's own, else that of its subject, else that of the quantity the
// message starts with ("--step: ...", "year 1800 is outside ...", "day of
// year 400 ..."): an option's name, or one of the names its values go by
// in the services' messages.  Thread safe.
ServiceError current_error(const Command& cmd, ServiceError::Kind otherwise, std::size_t index = 0);

// The option of cmd that a message's leading quantity names, -1 when none.
int option_named_by(const Command& cmd, std::string_view message);

}  // namespace kolve::services
