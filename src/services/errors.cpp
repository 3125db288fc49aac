#include "services/errors.h"

#include <exception>
#include <string_view>

#include "base/input_error.h"
#include "services/command.h"

namespace kolve::services {

namespace {

// The other names the values of an option go by in the messages of the
// services (the option's own name is always one): the range checks name the
// quantity, not the option.
struct Alias {
  const char* option;
  const char* name;
};
constexpr Alias kAliases[] = {
    {"lat", "latitude"},    {"lat", "CGM latitude"}, {"doy", "day of year"},
    {"r", "distance r"},    {"colat", "colatitude"},
};

// True when message starts with name followed by a space or a colon.
bool starts_with_quantity(std::string_view message, std::string_view name) {
  return message.size() > name.size() && message.starts_with(name) &&
         (message[name.size()] == ' ' || message[name.size()] == ':');
}

int option_of_subject(const Command& cmd, std::string_view subject) {
  if (const int k = cmd.index_of(subject); k >= 0) return k;
  for (const Alias& a : kAliases)
    if (subject == a.name)
      if (const int k = cmd.index_of(a.option); k >= 0) return k;
  return -1;
}

}  // namespace

int option_named_by(const Command& cmd, std::string_view message) {
  // "--step: 0 is outside ...", "--from must not be after --to".
  if (message.starts_with("--")) {
    const std::string_view rest = message.substr(2);
    const std::size_t end = rest.find_first_of(" :");
    return cmd.index_of(rest.substr(0, end));
  }
  // The longest name that the message starts with: "day of year 400"
  // before "day", "CGM latitude" before "latitude".
  int best = -1;
  std::size_t best_len = 0;
  const auto consider = [&](std::string_view name, int k) {
    if (k >= 0 && name.size() > best_len && starts_with_quantity(message, name)) {
      best = k;
      best_len = name.size();
    }
  };
  for (std::size_t k = 0; k < cmd.options.size(); ++k) consider(cmd.options[k].name, static_cast<int>(k));
  for (const Alias& a : kAliases) consider(a.name, cmd.index_of(a.option));
  return best;
}

namespace {
int option_from(const Command& cmd, const Failure& f) {
  if (f.option() >= 0) return f.option();
  if (f.subject() != nullptr)
    if (const int k = option_of_subject(cmd, f.subject()); k >= 0) return k;
  return option_named_by(cmd, f.what());
}
}  // namespace

ServiceError current_error(const Command& cmd, ServiceError::Kind otherwise, std::size_t index) {
  ServiceError e;
  e.index = index;
  try {
    throw;
  } catch (const PointError& x) {
    e.kind = ServiceError::Kind::point;
    e.message = x.what();
    e.option = option_from(cmd, x);
  } catch (const UsageError& x) {
    e.kind = ServiceError::Kind::usage;
    e.message = x.what();
    e.option = option_from(cmd, x);
  } catch (const FatalError& x) {
    e.kind = ServiceError::Kind::fatal;
    e.message = x.what();
  } catch (const InputError& x) {
    e.kind = ServiceError::Kind::fatal;
    e.message = x.what();
  } catch (const std::exception& x) {
    e.kind = otherwise;
    e.message = x.what();
    e.option = option_named_by(cmd, e.message);
  }
  return e;
}

}  // namespace kolve::services
