/*
 * Keeps the registry of services and the lookups shared by them. Names and options are found by
 * linear scan, and an unknown one gives nullptr or -1 instead of an exception. A run gets its
 * context from prepare_run, whatever the service prepares.
 */
#include "commands.h"

namespace kolve::services {

const std::vector<const Command*>& commands() {
  // Only addresses are stored, so the list does not need the commands to be constructed before the
  // first call.
  static const std::vector<const Command*> all = {
      &kSeriesCommand, &kDipCommand,    &kFieldCommand,  &kLshellCommand, &kCgmCommand,
      &kRefieldCommand, &kSunCommand,    &kDipoleCommand, &kGeodipCommand,
  };
  return all;
}

const Command* find_command(std::string_view name) {
  for (const Command* c : commands())
    if (name == c->name) return c;
  return nullptr;
}

int Command::index_of(std::string_view option) const {
  for (std::size_t k = 0; k < options.size(); ++k)
    if (option == options[k].name) return static_cast<int>(k);
  return -1;
}

const Quantity* axis_quantity(std::string_view option) {
  struct Named {
    const char* name;
    Quantity q;
  };
  // Static, so the returned pointer stays valid after the call.
  static constexpr Named kAxes[] = {
      {"lat", {"degrees_north", "latitude"}},
      {"lon", {"degrees_east", "longitude"}},
      {"height", {"km", "height"}},
      {"year", {"years", "decimal year"}},
      {"hour", {"hours", "UT hour relative to 00:00 of the date"}},
  };
  for (const Named& a : kAxes)
    if (option == a.name) return &a.q;
  return nullptr;
}

std::shared_ptr<const Prepared> Command::prepare_run(const Invocation& inv) const {
  // A null prepare and one that returns nullptr, as check_only does, both end at the shared empty
  // context, so callers can dereference the result.
  if (prepare != nullptr)
    if (std::shared_ptr<const Prepared> p = prepare(inv)) return p;
  static const std::shared_ptr<const Prepared> nothing = std::make_shared<const Prepared>();
  return nothing;
}

}  // namespace kolve::services
