/*
 * Turns the arguments of one subcommand into an Invocation, in passes that depend on their order:
 * the tokens first, then defaults, then the check for required values, then the common options.
 * Values of the subcommand's own options go straight into the Invocation under their index in
 * cmd.options, while common ones wait in local arrays indexed by Common until the last pass. Bad
 * input leaves by a thrown UsageError, and a request for help returns before the defaults and the
 * later checks.
 */
#include "options.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <thread>

#include "services/longitude.h"
#include "services/numbers.h"
#include "services/data_dir.h"
#include "services/model_year.h"
#include "base/quote.h"
#include "suggest.h"

namespace kolve::cli {
using rec::quote_body;
namespace {

// The enumerators index kCommon as well as common_flag and common_text in parse, so their order
// must match the rows of kCommon, and c_count must stay last because it sizes all three.
enum Common {
  c_format, c_batch, c_input, c_threads, c_data, c_echo, c_progress, c_no_progress, c_help, c_count
};

const OptionInfo kCommon[c_count] = {
    {"format", Kind::text, "table", "output format: table (aligned columns), csv, or json (one object per line)", false, false, "F"},
    {"batch", Kind::flag, nullptr, "read points from standard input, one per line (see Batches)"},
    {"input", Kind::text, nullptr, "read the batch from this file instead of standard input (implies --batch; - is standard input)", false, false, "FILE"},
    {"threads", Kind::integer, nullptr, "number of threads for a batch (default: the number of cores)"},
    {"data", Kind::text, nullptr, "directory of the field-model files (g14_1900.dat ... g14_2025s.dat of igrf14, dgrf1945.dat ... igrf2015s.dat of legacy), for the subcommands that read them: series, dip, field, lshell (default: KOLVE_DATA, else the installed or source data directory)", false, false, "DIR"},
    {"echo", Kind::flag, nullptr, "in a batch, begin every row with the line number and the point's input values (in_lat, in_lon, ...; a date as typed)"},
    {"progress", Kind::flag, nullptr, "show the progress of a batch on standard error (default: when it is a terminal)"},
    {"no-progress", Kind::flag, nullptr, "never show the progress of a batch"},
    {"help", Kind::flag, nullptr, "print this help and exit"},
};

// Kinds other than year and real are read as integers, so callers keep flags and texts away from
// here. The prefix where tells a bad default ("default of --name: ...") from a bad argument.
void parse_value(const OptionInfo& o, std::string_view text, Value& v, const char* where) {
  if (o.kind == Kind::year) {
    const std::string why = parse_year(text, v);
    if (!why.empty()) throw UsageError(std::string(where) + "--" + o.name + ": " + why);
  } else if (o.kind == Kind::real) {
    if (!(o.longitude ? parse_longitude(text, v.r) : parse_real(text, v.r)))
      throw UsageError(std::string(where) + "--" + o.name + ": " + rec::quote_token(text) +
                       " is not a finite number");
  } else {
    if (!parse_int(text, v.i))
      throw UsageError(std::string(where) + "--" + o.name + ": " + rec::quote_token(text) +
                       " is not an integer");
  }
  // Reached only after a successful parse, since each failure throws; parse relies on set to see
  // which options still lack a value.
  v.set = true;
}

}  // namespace

std::span<const OptionInfo> common_options() { return kCommon; }

std::vector<OptionInfo> common_options_of(const Command& cmd) {
  std::vector<OptionInfo> v;
  for (int k = 0; k < c_count; ++k)
    if (k != c_data || cmd.reads_field_model) v.push_back(kCommon[k]);
  return v;
}

std::string metavar(const OptionInfo& o) {
  if (o.kind == Kind::flag) return "";
  if (o.metavar != nullptr) return std::string(" ") + o.metavar;
  switch (o.kind) {
    case Kind::real: return " X";
    case Kind::integer: return " N";
    case Kind::year: return " YEAR";
    default: return " TEXT";
  }
}

Invocation parse(const Command& cmd, const std::vector<std::string>& args, bool& help) {
  Invocation inv;
  // Only the address is kept, so cmd must outlive the Invocation.
  inv.cmd = &cmd;
  const std::size_t n = cmd.options.size();
  // These three arrays run parallel to cmd.options, as inv.base.v does, so one index serves them
  // all.
  inv.text.assign(n, std::string());
  inv.flag.assign(n, false);
  inv.typed.assign(n, std::string());
  std::string common_text[c_count];
  bool common_flag[c_count] = {};
  Value threads;
  help = false;

  for (std::size_t a = 1; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // The loop goes on after -h, so a bad argument further along still throws.
    if (arg == "-h") { help = true; continue; }
    // The size test also refuses a bare "--", which therefore does not end the options.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      throw UsageError("unexpected argument " + rec::quote_token(arg) + " (options are written --name VALUE)");
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    // Only the first = splits: --input=a=b gives the name input and the value a=b. With --input=
    // the value is empty but present, so the next argument is not consumed.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const OptionInfo* opt_info = nullptr;
    int idx = cmd.index_of(name);
    bool common = false;
    if (idx >= 0) {
      opt_info = &cmd.options[static_cast<std::size_t>(idx)];
    } else {
      // Searched only when the subcommand has no option of that name, so its own option wins over
      // a common one. From here on idx counts in kCommon if common is true, otherwise in
      // cmd.options.
      for (int k = 0; k < c_count; ++k)
        if (name == kCommon[k].name) { opt_info = &kCommon[k]; idx = k; common = true; }
    }
    if (opt_info == nullptr) {
      std::vector<std::string_view> known;
      for (const OptionInfo& o : cmd.options) known.push_back(o.name);
      // The filtered list keeps --data from being suggested to a subcommand that would then refuse
      // it.
      for (const OptionInfo& o : common_options_of(cmd)) known.push_back(o.name);
      const std::string near = nearest_name(name, known);
      throw UsageError("unknown option --" + quote_body(name) + " for kolve " + cmd.name +
                       (near.empty() ? std::string() : ": did you mean --" + near + "?") +
                       " (see kolve " + cmd.name + " --help)");
    }
    if (common && idx == c_data && !cmd.reads_field_model)
      throw UsageError(std::string("kolve ") + cmd.name +
                       " reads no field-model files: --data does not apply (see kolve " + cmd.name +
                       " --help)");
    if (opt_info->kind == Kind::flag) {
      if (has_value) throw UsageError("option --" + name + " takes no value");
      if (common) common_flag[idx] = true;
      else inv.flag[static_cast<std::size_t>(idx)] = true;
      continue;
    }
    if (!has_value) {
      if (a + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
      // The next argument is taken whatever it looks like, so that negative numbers work: in
      // "--name -30" the value is -30. Advancing a keeps it from being read as an option.
      value = args[++a];
    }
    if (common) {
      if (idx == c_threads) parse_value(*opt_info, value, threads, "");
      else common_text[idx] = value;
      // For these options the flag records that a value was given, which tells an empty value from
      // an absent option.
      if (idx == c_input || idx == c_format || idx == c_data) common_flag[idx] = true;
    } else if (opt_info->kind == Kind::text) {
      inv.text[static_cast<std::size_t>(idx)] = value;
      // Marks the text as given, so that the default below does not replace it, even if it is
      // empty.
      inv.flag[static_cast<std::size_t>(idx)] = true;
    } else {
      parse_value(*opt_info, value, inv.base.v[static_cast<std::size_t>(idx)], "");
      inv.typed[static_cast<std::size_t>(idx)] = value;
    }
  }
  // Must come before the check for required values, or --help alone would fail for a subcommand
  // that needs some.
  help = help || common_flag[c_help];
  if (help) return inv;

  // Defaults of the subcommand's own options.
  for (std::size_t k = 0; k < n; ++k) {
    const OptionInfo& o = cmd.options[k];
    if (o.def == nullptr || o.kind == Kind::flag) continue;
    if (o.kind == Kind::text) {
      if (!inv.flag[k]) inv.text[k] = o.def;
    } else if (!inv.base.v[k].set) {
      // Also marks the value as set, so an option with a default passes the required check below;
      // the two loops cannot be swapped.
      parse_value(o, o.def, inv.base.v[k], "default of ");
    }
  }

  // A single point needs every value that has no default; in a batch the
  // lines may bring them.
  bool standalone = false;
  // One standalone option lifts the check for all the values. inv.flag is set only for flags and
  // texts, so only those kinds can count here.
  for (std::size_t k = 0; k < n; ++k) standalone = standalone || (cmd.options[k].standalone && inv.flag[k]);
  if (!common_flag[c_batch] && !common_flag[c_input] && !standalone) {
    for (std::size_t k = 0; k < n; ++k) {
      const OptionInfo& o = cmd.options[k];
      if (o.kind == Kind::flag || o.kind == Kind::text || o.optional || inv.base.v[k].set) continue;
      throw UsageError(std::string("kolve ") + cmd.name + " needs --" + o.name + metavar(o) + " (" +
                       (o.missing != nullptr ? o.missing : o.help) + ")");
    }
  }

  // The coefficient generation of a subcommand with --model.
  if (const int m = cmd.index_of("model"); m >= 0) {
    // Read after the defaults are filled in, so a default model name passes through the same check
    // as a typed one.
    const std::string& name = inv.text[static_cast<std::size_t>(m)];
    const auto g = generation_from_name(name);
    if (!g) throw UsageError("--model: " + rec::quote_token(name) + " is not one of igrf14, legacy");
    inv.generation = *g;
  }

  if (common_flag[c_format]) {
    const std::string& f = common_text[c_format];
    if (f == "table") inv.format = Format::table;
    else if (f == "csv") inv.format = Format::csv;
    else if (f == "json") inv.format = Format::json;
    else throw UsageError("--format: " + rec::quote_token(f) + " is not one of table, csv, json");
  }
  inv.batch = common_flag[c_batch] || common_flag[c_input];
  inv.input = common_text[c_input];
  inv.echo = common_flag[c_echo];
  if (common_flag[c_progress] && common_flag[c_no_progress])
    throw UsageError("--progress and --no-progress exclude each other");
  inv.progress = common_flag[c_progress] ? 1 : common_flag[c_no_progress] ? -1 : 0;
  if (threads.set) {
    if (threads.i < 1 || threads.i > 1024) throw UsageError("--threads: must be from 1 to 1024");
    inv.threads = threads.i;
  } else {
    // hardware_concurrency() may return 0 when the number is unknown; the maximum with 1 still
    // gives one thread.
    inv.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  if (common_flag[c_data]) {
    inv.data_dir = common_text[c_data];
    std::error_code ec;
    // With the error_code overload a failed lookup returns false instead of throwing
    // filesystem_error, so it too ends as a UsageError.
    if (inv.data_dir.empty() || !std::filesystem::is_directory(inv.data_dir, ec))
      throw UsageError("--data: " + rec::quote_token(inv.data_dir) + " is not a directory");
  } else {
    inv.data_dir = default_data_dir();
    inv.data_dir_origin = data_dir_origin(inv.data_dir);
  }
  return inv;
}

}  // namespace kolve::cli
