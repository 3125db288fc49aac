/*
 * Matches column names to a command's point options, ignoring ASCII letter case. Each point option
 * is tried by its own name and then by its aliases. The same alias table feeds the text that lists
 * the accepted names, so an entry added there shows up in both. Whether a word can be a column
 * name at all is judged apart from the options.
 */
#include "services/header_names.h"

#include <array>

#include "services/numbers.h"

namespace kolve::services {

namespace {

struct Aliases {
  const char* option;
  // A fourth alias for one option needs a larger array; the loops skip the null entries.
  std::array<const char*, 3> other;  // nullptr-padded
};

// The other names a point value goes by in files written elsewhere.
constexpr std::array<Aliases, 4> kAliases = {{
    {"lat", {"latitude", nullptr, nullptr}},
    {"lon", {"long", "longitude", nullptr}},
    {"height", {"alt", "altitude", nullptr}},
    {"year", {"time", "date", "epoch"}},
}};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

const Aliases* aliases_of(std::string_view option) {
  for (const Aliases& a : kAliases)
    if (option == a.option) return &a;
  return nullptr;
}

}  // namespace

int point_option_named(const Command& cmd, std::string_view name) {
  for (std::size_t k = 0; k < cmd.options.size(); ++k) {
    const OptionInfo& o = cmd.options[k];
    // Other options are passed over but still counted in k, so the result indexes cmd.options
    // directly.
    if (!o.point) continue;
    if (same_name(name, o.name)) return static_cast<int>(k);
    if (const Aliases* a = aliases_of(o.name))
      for (const char* other : a->other)
        if (other != nullptr && same_name(name, other)) return static_cast<int>(k);
  }
  return -1;
}

// Point options lat and lon give "lat (latitude), lon (long, longitude)"; an option without
// aliases gets no brackets.
std::string point_names_of(const Command& cmd) {
  std::string s;
  for (const OptionInfo& o : cmd.options) {
    if (!o.point) continue;
    if (!s.empty()) s.append(", ");
    s.append(o.name);
    if (const Aliases* a = aliases_of(o.name)) {
      s.append(" (");
      bool first = true;
      for (const char* other : a->other) {
        if (other == nullptr) continue;
        if (!first) s.append(", ");
        s.append(other);
        first = false;
      }
      s.push_back(')');
    }
  }
  return s;
}

bool is_column_name(std::string_view t) {
  if (t.empty()) return false;
  const char c = t[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
  // A word may start with a letter and still be read as a number by parse_real; it then counts as
  // a value, not a name.
  float f = 0.0f;
  return !parse_real(t, f);
}

}  // namespace kolve::services
