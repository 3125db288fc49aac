// The pieces every service (a subcommand of the kolve program, a function of
// the Python package) is made of: its options, the values of one point, the
// cells of its output rows, what it prepares once for a run, and the
// registry of all of them.  Both front ends read the same registry, so that
// the options, defaults, checks and kernels are the same for both.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/generation.h"
#include "services/errors.h"

namespace kolve::services {

// year: a decimal year or an ISO date (UTC); the value holds both the
// decimal year (r) and the calendar year (i).
enum class Kind { real, integer, flag, text, year };

struct OptionInfo {
  const char* name;          // without the leading "--"
  Kind kind;
  const char* def;           // default value as text; nullptr: none
  const char* help;          // meaning and unit, for --help
  bool point = false;        // a per-point value, read from batch lines in this order
  bool optional = false;     // may be left out although it has no default
  const char* metavar = nullptr;  // name of the value in --help (default by kind)
  // A real that is an east longitude: read with parse_longitude (any finite
  // value; far-out ones reduced to 0..360 in 64 bits before the float).
  bool longitude = false;
  // Why a value is needed, added to the message when none is given (for a
  // point value without a default whose usual value users should choose).
  const char* missing = nullptr;
  // A flag whose run is all done by the service's prepare (building files
  // ahead of time): given, the point options are not needed and no point is
  // evaluated.
  bool standalone = false;
};

// The number value of one option for one point.
struct Value {
  bool set = false;
  float r = 0.0f;
  std::int32_t i = 0;
};

inline constexpr int kMaxOptions = 16;

// All option values of one point: the command line's, with a batch line's
// fields put over the point options.
struct Point {
  std::array<Value, kMaxOptions> v{};
  long line = 0;  // batch line number, 0 for a point given by options
};

// One output value.  A missing value (the library's fill value, or a result
// that is not a finite number) is written as null / an empty field / "-".
struct Cell {
  enum class Type { real, integer, text, missing } type = Type::missing;
  float r = 0.0f;
  std::int32_t i = 0;
  const char* s = "";
  bool shortest = false;  // a real written with the fewest digits that read back as it
  bool kept = false;      // a text kept from the input: quoted in CSV where it needs it

  // Missing when v is not finite.  Inline: a row's cells are made in place
  // (built by a call, a cell came back through memory in pieces that the
  // copy then read whole, a stall of the store buffer per cell).
  static Cell real(float v) {
    Cell c;
    if (std::isfinite(v)) {
      c.type = Type::real;
      c.r = v;
    }
    return c;
  }
  // An input value echoed in a batch row: 2016.6 rather than 2016.59998.
  static Cell input(float v) { Cell c = real(v); c.shortest = true; return c; }
  static Cell integer(std::int32_t v) { Cell c; c.type = Type::integer; c.i = v; return c; }
  static Cell text(const char* v) { Cell c; c.type = Type::text; c.s = v; return c; }
  // A text of the input written back (a batch file's own column, a date as
  // typed).
  static Cell kept_text(const char* v) { Cell c = text(v); c.kept = true; return c; }
  static Cell missing() { return Cell{}; }
};

// One output field.  unit and long_name describe it for the front ends
// that label their results (the attributes of the Python package's gridded
// results): the unit in CF style ("degrees", "nT", "1" for a pure number,
// "" for a word) and a short description.
struct Field {
  constexpr Field(const char* n, bool is_text = false) : name(n), text(is_text) {}
  constexpr Field(const char* n, const char* u, const char* description, bool is_text = false)
      : name(n), unit(u), long_name(description), text(is_text) {}

  const char* name;
  const char* unit = "";
  const char* long_name = "";  // "" for the columns only the program writes
  bool text = false;  // a word (left-aligned in the table, quoted in JSON)
};

class Emitter;
struct Command;
struct Invocation;

// The most points a front end hands to Command::evaluate_block at once.
inline constexpr std::size_t kMaxBlockPoints = 256;

// A block of points of one run for Command::evaluate_block: n points (at
// most kMaxBlockPoints) whose value of option k is column[k][i], or the
// invocation's base value for every point where column[k] is null.
struct PointBlock {
  std::size_t n = 0;
  std::array<const Value*, kMaxOptions> column{};

  const Value& value(const Invocation& inv, int option, std::size_t i) const;
};

// Where a block's results go: the number of output field f of point i at
// column[f][i] (one row per point; NaN for a missing value, as the array
// results hold it), and done[i] = 1 for each point the block evaluated.
// The others are left to Command::evaluate one by one.  column has an entry
// for each of Command::fields; the block writes those of fields_of(inv)
// that are not null.
struct BlockResult {
  float* const* column = nullptr;
  unsigned char* done = nullptr;
};

// What a service prepares once for a run (the KOLVE coefficient sets of
// series, ...) and hands, unchanged, to the evaluation of every point of
// that run on any thread.  Each run has its own: two runs with different
// options in one process never see each other's.  A service derives its
// own type; services that prepare nothing get an empty one.
struct Prepared {
  virtual ~Prepared() = default;
  // Warnings of the preparation itself (a cache that cannot be written, ...),
  // for the front end to give once, before the points' own.
  std::vector<std::string> warnings;
};

// What a run of a service is asked for: the service, the values of its
// options (the defaults where none was given) and the settings of the run.
struct Invocation {
  const Command* cmd = nullptr;
  Point base;                      // the option values (or their defaults)
  std::vector<std::string> text;   // text option values, by option index
  std::vector<bool> flag;          // flag and text options given, by option index
  bool batch = false;              // points come as batch lines (which may carry the point options)
  int threads = 1;
  std::string data_dir;            // field-model files
  // The coefficient generation of --model (services without it: the
  // default); every point's thread is switched to it.
  Generation generation = Generation::igrf14;
  // Told of the progress of long one-off work of the run (the tables of
  // cgm --fast, built at first use): a line of what is done ("building the
  // CGM tables of igrf14 2026"), the part done of the whole; done == total
  // once at the end.  Called on any thread, never on two at once.  Empty:
  // nobody is told.
  std::function<void(const std::string& what, std::size_t done, std::size_t total)> task_progress;

  bool has(int option) const { return flag[static_cast<std::size_t>(option)]; }
  const std::string& text_of(int option) const { return text[static_cast<std::size_t>(option)]; }
};

struct Command {
  const char* name;
  const char* summary;              // one line for kolve --help
  const char* description;          // a paragraph for kolve SUB --help
  std::vector<OptionInfo> options;  // the subcommand's own options
  std::vector<Field> fields;        // output fields, in order
  // Once per run, before any point (may throw UsageError or FatalError):
  // what the points of the run share (nullptr: nothing).
  std::shared_ptr<const Prepared> (*prepare)(const Invocation&) = nullptr;
  // One point, on any worker thread, with the run's prepared context;
  // emits its rows or throws PointError.
  void (*evaluate)(const Invocation&, const Prepared&, const Point&, Emitter&) = nullptr;
  // The output fields when they depend on the options (nullptr: fields).
  const std::vector<Field>& (*fields_for)(const Invocation&) = nullptr;
  // Reads the field-model coefficient files (and so takes --data).
  bool reads_field_model = false;
  // The coefficients or ephemeris behind a service that has no --model
  // option, for front ends that label their results (nullptr: it has one).
  const char* model = nullptr;
  // Many points of one run at once, on any worker thread (nullptr: only
  // evaluate).  Gives exactly the numbers evaluate gives, one row per point,
  // for the points it marks done; it leaves to evaluate every point it
  // cannot take as a matter of course (a value missing or out of range, a
  // year with a warning, a file that cannot be read), so that their errors
  // and warnings are evaluate's.  Throws nothing.
  void (*evaluate_block)(const Invocation&, const Prepared&, const PointBlock&,
                         BlockResult&) = nullptr;

  const std::vector<Field>& fields_of(const Invocation& inv) const {
    return fields_for != nullptr ? fields_for(inv) : fields;
  }

  int index_of(std::string_view option) const;  // -1 when unknown

  // The prepared context of a run of inv: prepare's, or an empty one; never
  // null.  Throws what prepare throws.
  std::shared_ptr<const Prepared> prepare_run(const Invocation& inv) const;
};

inline const Value& PointBlock::value(const Invocation& inv, int option, std::size_t i) const {
  const Value* c = column[static_cast<std::size_t>(option)];
  return c != nullptr ? c[i] : inv.base.v[static_cast<std::size_t>(option)];
}

// prepare for a service whose run-wide work is a check of its options and
// that keeps nothing for the points.
template <void (*check)(const Invocation&)>
std::shared_ptr<const Prepared> check_only(const Invocation& inv) {
  check(inv);
  return nullptr;
}

// The unit and long name of the values of a point option where a front end
// uses them as an axis of its results (the coordinates of the Python
// package's grids), by option name and the same for every service; nullptr
// for the options that never serve as one.
struct Quantity {
  const char* unit;
  const char* long_name;
};
const Quantity* axis_quantity(std::string_view option);

// The registered subcommands.
const std::vector<const Command*>& commands();
const Command* find_command(std::string_view name);

}  // namespace kolve::services
