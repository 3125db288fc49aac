#include "cli/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cli/data_dir.h"
#include "cli/numbers.h"
#include "cli/batch_text.h"
#include "cli/pipeline.h"
#include "cli/progress.h"
#include "igrf/field_model.h"
#include "records/input_error.h"
#include "records/output.h"

namespace kolve::cli {

// ---- Options shared by every subcommand -------------------------------------
namespace {

enum Common {
  c_format, c_batch, c_input, c_threads, c_data, c_echo, c_progress, c_no_progress, c_help, c_count
};

const OptionInfo kCommon[c_count] = {
    {"format", Kind::text, "table", "output format: table (aligned columns), csv, or json (one object per line)", false, false, "F"},
    {"batch", Kind::flag, nullptr, "read points from standard input, one per line (see Batches)"},
    {"input", Kind::text, nullptr, "read the batch from this file instead of standard input (implies --batch; - is standard input)", false, false, "FILE"},
    {"threads", Kind::integer, nullptr, "number of threads for a batch (default: the number of cores)"},
    {"data", Kind::text, nullptr, "directory of the field-model files dgrf1945.dat ... igrf2015s.dat (default: KOLVE_DATA, else the installed or source data directory)", false, false, "DIR"},
    {"echo", Kind::flag, nullptr, "in a batch, begin every row with the line number and the point's input values"},
    {"progress", Kind::flag, nullptr, "show the progress of a batch on standard error (default: when it is a terminal)"},
    {"no-progress", Kind::flag, nullptr, "never show the progress of a batch"},
    {"help", Kind::flag, nullptr, "print this help and exit"},
};

std::string metavar(const OptionInfo& o) {
  if (o.kind == Kind::flag) return "";
  if (o.metavar != nullptr) return std::string(" ") + o.metavar;
  switch (o.kind) {
    case Kind::real: return " X";
    case Kind::integer: return " N";
    default: return " TEXT";
  }
}

void print_option(std::ostream& os, const OptionInfo& o) {
  std::string head = std::string("  --") + o.name + metavar(o);
  if (head.size() < 20) head.append(20 - head.size(), ' ');
  else head.append("  ");
  os << head << o.help;
  if (o.def != nullptr && o.kind != Kind::flag) os << " [default " << o.def << "]";
  os << '\n';
}

void print_main_help(std::ostream& os) {
  os << "kolve: the KolveReader library's services for your own places, dates and files.\n\n"
        "Usage: kolve SUBCOMMAND [OPTIONS]\n"
        "       kolve SUBCOMMAND --help    (the options of one subcommand, with units)\n\n"
        "Subcommands:\n";
  for (const Command* c : commands()) {
    std::string n = std::string("  ") + c->name;
    if (n.size() < 12) n.append(12 - n.size(), ' ');
    os << n << c->summary << '\n';
  }
  os << "\nOptions of every subcommand:\n";
  for (const OptionInfo& o : kCommon) print_option(os, o);
  os << "\nAngles are in degrees, heights in km, field values in nT unless a subcommand says\n"
        "otherwise.  Numbers are written with 9 significant digits.  Values the library cannot\n"
        "compute are \"-\" in the table, empty in CSV and null in JSON.  Exit status: 0 success,\n"
        "1 a point or a data file failed, 2 a wrong command line.\n";
}

void print_command_help(std::ostream& os, const Command& c) {
  os << "kolve " << c.name << ": " << c.summary << "\n\nUsage: kolve " << c.name;
  for (const OptionInfo& o : c.options) {
    const bool optional = o.optional || o.def != nullptr || o.kind == Kind::flag || o.kind == Kind::text;
    os << ' ' << (optional ? "[" : "") << "--" << o.name << metavar(o) << (optional ? "]" : "");
  }
  os << " [--format F] [--batch [--input FILE] [--echo]] [--threads N] [--data DIR]\n\n" << c.description
     << "\n\nOptions:\n";
  for (const OptionInfo& o : c.options) print_option(os, o);
  for (const OptionInfo& o : kCommon) print_option(os, o);
  os << "\nOutput fields:";
  for (const Field& f : c.fields) os << ' ' << f.name;
  os << "\n\nBatches: with --batch each line of the input is one point, its values separated by\n"
        "blanks or commas in the order:";
  for (const OptionInfo& o : c.options)
    if (o.point) os << ' ' << o.name;
  os << "\nA line may give fewer values; the rest come from the options, as does a value left\n"
        "out between two commas (50,,2016.6).  Values may be in CSV double quotes (\"50.1\").\n"
        "Lines starting with # and blank lines are skipped, and so is a line of column names\n"
        "(the point option names above, in that order).  A bad line gets an error row (the\n"
        "same columns, missing values and the message) and the batch goes on.\n";
}

// ---- Parsing ----------------------------------------------------------------

void parse_value(const OptionInfo& o, std::string_view text, Value& v, const char* where) {
  if (o.kind == Kind::real) {
    if (!parse_real(text, v.r))
      throw UsageError(std::string(where) + "--" + o.name + ": '" + std::string(text) +
                       "' is not a finite number");
  } else {
    if (!parse_int(text, v.i))
      throw UsageError(std::string(where) + "--" + o.name + ": '" + std::string(text) +
                       "' is not an integer");
  }
  v.set = true;
}

Invocation parse(const Command& cmd, const std::vector<std::string>& args, bool& help) {
  Invocation inv;
  inv.cmd = &cmd;
  const std::size_t n = cmd.options.size();
  inv.text.assign(n, std::string());
  inv.flag.assign(n, false);
  std::string common_text[c_count];
  bool common_flag[c_count] = {};
  Value threads;
  help = false;

  for (std::size_t a = 1; a < args.size(); ++a) {
    const std::string& arg = args[a];
    if (arg == "-h") { help = true; continue; }
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      throw UsageError("unexpected argument '" + arg + "' (options are written --name VALUE)");
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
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
      for (int k = 0; k < c_count; ++k)
        if (name == kCommon[k].name) { opt_info = &kCommon[k]; idx = k; common = true; }
    }
    if (opt_info == nullptr)
      throw UsageError("unknown option --" + name + " for kolve " + cmd.name + " (see kolve " +
                       cmd.name + " --help)");
    if (opt_info->kind == Kind::flag) {
      if (has_value) throw UsageError("option --" + name + " takes no value");
      if (common) common_flag[idx] = true;
      else inv.flag[static_cast<std::size_t>(idx)] = true;
      continue;
    }
    if (!has_value) {
      if (a + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
      value = args[++a];
    }
    if (common) {
      if (idx == c_threads) parse_value(*opt_info, value, threads, "");
      else common_text[idx] = value;
      if (idx == c_input || idx == c_format || idx == c_data) common_flag[idx] = true;
    } else if (opt_info->kind == Kind::text) {
      inv.text[static_cast<std::size_t>(idx)] = value;
      inv.flag[static_cast<std::size_t>(idx)] = true;
    } else {
      parse_value(*opt_info, value, inv.base.v[static_cast<std::size_t>(idx)], "");
    }
  }
  help = help || common_flag[c_help];
  if (help) return inv;

  // Defaults of the subcommand's own options.
  for (std::size_t k = 0; k < n; ++k) {
    const OptionInfo& o = cmd.options[k];
    if (o.def == nullptr || o.kind == Kind::flag) continue;
    if (o.kind == Kind::text) {
      if (!inv.flag[k]) inv.text[k] = o.def;
    } else if (!inv.base.v[k].set) {
      parse_value(o, o.def, inv.base.v[k], "default of ");
    }
  }

  // A single point needs every value that has no default; in a batch the
  // lines may bring them.
  if (!common_flag[c_batch] && !common_flag[c_input]) {
    for (std::size_t k = 0; k < n; ++k) {
      const OptionInfo& o = cmd.options[k];
      if (o.kind == Kind::flag || o.kind == Kind::text || o.optional || inv.base.v[k].set) continue;
      throw UsageError(std::string("kolve ") + cmd.name + " needs --" + o.name + metavar(o) + " (" +
                       o.help + ")");
    }
  }

  if (common_flag[c_format]) {
    const std::string& f = common_text[c_format];
    if (f == "table") inv.format = Format::table;
    else if (f == "csv") inv.format = Format::csv;
    else if (f == "json") inv.format = Format::json;
    else throw UsageError("--format: '" + f + "' is not one of table, csv, json");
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
    inv.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  if (common_flag[c_data]) {
    inv.data_dir = common_text[c_data];
    std::error_code ec;
    if (inv.data_dir.empty() || !std::filesystem::is_directory(inv.data_dir, ec))
      throw UsageError("--data: '" + inv.data_dir + "' is not a directory");
  } else {
    inv.data_dir = default_data_dir();
  }
  return inv;
}

// ---- Evaluation of one item ----------------------------------------------------

struct Item {
  long line = 0;
  std::string_view text;  // the batch line (empty for the options' point)
};

struct Result {
  std::string out;
  std::string error;  // the point failed: the message
  bool fatal = false; // the run cannot go on
  std::vector<std::string> warnings;
  void clear() {
    out.clear();
    error.clear();
    fatal = false;
    warnings.clear();
  }
};

// The library writes its notices on unit 6; each thread keeps them in its
// own buffer so that they never mix into the results.
// A stream buffer that collects the text in a string, cheap to test for
// emptiness after every point.
class CollectBuf : public std::streambuf {
 public:
  std::string text;

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) text.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};
thread_local CollectBuf tl_unit6_buf;
thread_local std::ostream tl_unit6(&tl_unit6_buf);
// The warnings of the CGM routines (message unit 7) likewise: they become
// warnings of the point that caused them.
thread_local CollectBuf tl_unit7_buf;
thread_local std::ostream tl_unit7(&tl_unit7_buf);
thread_local bool tl_units_set = false;

// Points this thread's units 6 and 7 at its buffers (once per thread).
void collect_library_messages() {
  if (tl_units_set) return;
  rec::set_unit6(&tl_unit6);
  rec::set_unit7(&tl_unit7);
  tl_units_set = true;
}

void release_library_messages() {
  if (!tl_units_set) return;
  rec::set_unit6(nullptr);
  rec::set_unit7(nullptr);
  tl_units_set = false;
}

// The warnings of message unit 7: each is an empty record followed by its
// lines; the lines of one warning are joined into one message.
void take_unit7_warnings(Result& r, long line) {
  if (tl_unit7_buf.text.empty()) return;
  const std::string text = std::move(tl_unit7_buf.text);
  tl_unit7_buf.text.clear();
  std::istringstream lines(text);
  std::string l, msg;
  const auto flush = [&] {
    if (msg.empty()) return;
    r.warnings.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + msg);
    msg.clear();
  };
  while (std::getline(lines, l)) {
    const auto b = l.find_first_not_of(' ');
    if (b == std::string::npos) {
      flush();
      continue;
    }
    if (!msg.empty()) msg.push_back(' ');
    msg.append(l, b);
  }
  flush();
}

void take_library_messages(Result& r, long line_no = 0) {
  take_unit7_warnings(r, line_no);
  if (tl_unit6_buf.text.empty()) return;
  const std::string text = std::move(tl_unit6_buf.text);
  tl_unit6_buf.text.clear();
  std::istringstream lines(text);
  // The year notices of the reference field and of the frame set-up are
  // replaced by the program's own warnings (given per year, on every thread);
  // the reader's missing-file notice by its error.
  if (text.find("OUT OF INTERVAL") != std::string::npos ||
      text.find("is not in your directory") != std::string::npos)
    return;
  std::string line;
  while (std::getline(lines, line)) {
    const auto b = line.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    r.warnings.push_back(line.substr(b));
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The end of the comma field that starts at pos: the next comma outside
// double quotes, or the end of the line.
std::size_t field_end(std::string_view s, std::size_t pos) {
  bool quoted = false;
  for (; pos < s.size(); ++pos) {
    if (s[pos] == '"') quoted = !quoted;
    else if (s[pos] == ',' && !quoted) return pos;
  }
  return s.size();
}

// Calls value(token) for every value of a batch line and gap() for every
// value left out, in order.  Values are separated by blanks, by a comma, or
// by a comma with blanks around it; a comma field with nothing in it
// ("50,,2016.6", or a line that starts with a comma) is a value left out.  A
// value may be written in CSV double quotes ("50.1"); the quotes are not part
// of it.
template <class Value, class Gap>
void for_each_value(std::string_view s, Value&& value, Gap&& gap) {
  std::size_t pos = 0;
  std::string unquoted;
  while (true) {
    const std::size_t end = field_end(s, pos);
    const std::string_view part = s.substr(pos, end - pos);
    bool empty = true;
    std::size_t q = 0;
    while (true) {
      while (q < part.size() && is_blank(part[q])) ++q;
      if (q >= part.size()) break;
      std::size_t e = q;
      if (part[q] == '"') {
        // Up to the closing quote (a doubled quote is one quote inside).
        e = q + 1;
        while (e < part.size()) {
          if (part[e] == '"') {
            if (e + 1 < part.size() && part[e + 1] == '"') {
              e += 2;
              continue;
            }
            ++e;
            break;
          }
          ++e;
        }
      }
      while (e < part.size() && !is_blank(part[e])) ++e;
      std::string_view tok = part.substr(q, e - q);
      q = e;
      empty = false;
      if (tok.front() == '"' && unquote_csv_field(tok, unquoted)) {
        if (unquoted.empty()) {  // "" is a value left out
          gap();
          continue;
        }
        tok = unquoted;
      }
      value(tok);
    }
    if (empty) gap();
    if (end >= s.size()) break;
    pos = end + 1;
  }
}

int point_count(const Command& cmd) {
  int np = 0;
  for (const OptionInfo& o : cmd.options) np += o.point ? 1 : 0;
  return np;
}

// Puts the values of a batch line over the point options, in their order;
// a value left out keeps the option's value, so that the values after it
// stay in their columns.
void read_line_values(const Command& cmd, std::string_view s, Point& p) {
  const std::size_t n = cmd.options.size();
  const auto next_point = [&](std::size_t k) {
    while (k < n && !cmd.options[k].point) ++k;
    return k;
  };
  std::size_t k = next_point(0);  // the option the next value is for
  int count = 0;                  // values and empty fields so far
  for_each_value(
      s,
      [&](std::string_view tok) {
        ++count;
        if (k >= n) throw PointError("more than " + std::to_string(point_count(cmd)) + " values");
        const OptionInfo& o = cmd.options[k];
        Value& v = p.v[k];
        if (o.kind == Kind::real ? !parse_real(tok, v.r) : !parse_int(tok, v.i))
          throw PointError("value " + std::to_string(count) + " (" + o.name + "): " + quote_value(tok) +
                           " is not " + (o.kind == Kind::real ? "a finite number" : "an integer"));
        v.set = true;
        k = next_point(k + 1);
      },
      [&] {
        if (k >= n) return;
        ++count;
        k = next_point(k + 1);
      });
}

// A line of column names: the names of the point options in their batch
// order (all of them or the first few), as a file written for the batch may
// start with (lat,lon,height,year).
bool is_header_line(const Command& cmd, std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '"'))
    return false;
  std::size_t k = 0;
  bool ok = true;
  int names = 0;
  for_each_value(
      s,
      [&](std::string_view tok) {
        while (k < cmd.options.size() && !cmd.options[k].point) ++k;
        if (k >= cmd.options.size() || tok != cmd.options[k].name) ok = false;
        ++k;
        ++names;
      },
      [&] { ok = false; });
  return ok && names > 0;
}

void evaluate_item(const Invocation& inv, const Formatter& fmt, const Item& item, Result& r) {
  collect_library_messages();
  r.clear();
  const Command& cmd = *inv.cmd;
  try {
    Point p = inv.base;
    p.line = item.line;
    if (inv.batch) read_line_values(cmd, item.text, p);
    Emitter em(fmt, r.out, r.warnings);
    cmd.evaluate(inv, p, em);
  } catch (const PointError& e) {
    r.out.clear();
    r.error = e.what();
  } catch (const FatalError& e) {
    r.out.clear();
    r.error = e.what();
    r.fatal = true;
  } catch (const InputError& e) {
    r.out.clear();
    r.error = e.what();
    r.fatal = true;
  } catch (const std::exception& e) {
    r.out.clear();
    r.error = e.what();
  }
  take_library_messages(r, item.line);
}

class Warnings {
 public:
  explicit Warnings(std::ostream& err) : err_(err) {}
  void print(const std::vector<std::string>& w) {
    for (const std::string& s : w) print(s);
  }
  void print(const std::string& s) {
    if (seen_.insert(s).second) err_ << "kolve: warning: " << s << '\n';
  }

 private:
  std::ostream& err_;
  std::set<std::string> seen_;
};

int run_single(const Invocation& inv, const Formatter& fmt, std::ostream& out, std::ostream& err) {
  Result r;
  evaluate_item(inv, fmt, Item{}, r);
  Warnings w(err);
  w.print(r.warnings);
  if (!r.error.empty()) {
    err << "kolve: error: " << r.error << '\n';
    return 1;
  }
  out << fmt.header() << r.out;
  return 0;
}

// ---- Batches ---------------------------------------------------------------------

// The messages of a piece for standard error.
enum NoteKind { note_warning, note_error, note_fatal };

// The echo columns: the line number and the point options, in batch order.
std::vector<Field> echo_fields(const Command& cmd) {
  std::vector<Field> f{{"line"}};
  for (const OptionInfo& o : cmd.options)
    if (o.point) f.push_back({o.name});
  return f;
}

// Evaluates the lines of a piece into its output: rows, error rows, and the
// notes for standard error in input order.  Runs on any worker thread.
void work_piece(const Invocation& inv, const Formatter& fmt, Piece& piece) {
  collect_library_messages();
  const Command& cmd = *inv.cmd;
  Result r;
  std::array<Cell, kMaxOptions + 1> echo{};
  std::size_t echo_n = 0;
  for_each_line(piece, [&](std::string_view l, long line_no) {
    if (piece.stop) return;
    // A file saved by a spreadsheet may start with the UTF-8 byte order mark.
    if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    const auto b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos || l[b] == '#') return;
    l.remove_prefix(b);
    if (is_header_line(cmd, l)) return;
    ++piece.points;
    const std::size_t row_start = piece.out.size();
    r.clear();
    bool parsed = false;
    try {
      Point p = inv.base;
      p.line = line_no;
      read_line_values(cmd, l, p);
      parsed = true;
      if (inv.echo) {
        echo_n = 0;
        echo[echo_n++] = Cell::integer(static_cast<std::int32_t>(line_no));
        for (std::size_t k = 0; k < cmd.options.size(); ++k) {
          const OptionInfo& o = cmd.options[k];
          if (!o.point) continue;
          const Value& v = p.v[k];
          echo[echo_n++] = !v.set ? Cell::missing()
                           : o.kind == Kind::integer ? Cell::integer(v.i)
                                                     : Cell::input(v.r);
        }
      }
      Emitter em(fmt, piece.out, r.warnings, std::span<const Cell>(echo.data(), inv.echo ? echo_n : 0));
      cmd.evaluate(inv, p, em);
    } catch (const PointError& e) {
      r.error = e.what();
    } catch (const FatalError& e) {
      r.error = e.what();
      r.fatal = true;
    } catch (const InputError& e) {
      r.error = e.what();
      r.fatal = true;
    } catch (const std::exception& e) {
      r.error = e.what();
    }
    take_library_messages(r, line_no);
    if (!r.error.empty()) piece.out.resize(row_start);
    for (std::string& w : r.warnings) piece.notes.push_back({row_start, note_warning, std::move(w)});
    if (r.fatal) {
      piece.notes.push_back({row_start, note_fatal, r.error});
      piece.stop = true;
      return;
    }
    if (!r.error.empty()) {
      if (inv.echo && !parsed) {
        // The values could not be read: only the line number is known.
        echo_n = 1;
        echo[0] = Cell::integer(static_cast<std::int32_t>(line_no));
      }
      fmt.error_row(piece.out, line_no, r.error,
                    std::span<const Cell>(echo.data(), inv.echo ? echo_n : 0));
      piece.notes.push_back({row_start, note_error, "line " + std::to_string(line_no) + ": " + r.error});
    }
  });
}

// The batch source: --input FILE, or standard input (also --input -).
std::unique_ptr<ByteSource> open_batch_input(const Invocation& inv, std::istream& in, int& fd) {
  fd = -1;
  if (!inv.input.empty() && inv.input != "-") {
    fd = ::open(inv.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FdSource>(fd);
  }
  // The process's own standard input is read with read(2), so that a line
  // typed or sent by a live feed is worked on as soon as it arrives.
  if (in.rdbuf() == std::cin.rdbuf()) return std::make_unique<FdSource>(0);
  return std::make_unique<StreamSource>(in);
}

int run_batch(const Invocation& inv, const Formatter& fmt, std::istream& in, std::ostream& out,
              std::ostream& err) {
  int fd = -1;
  std::unique_ptr<ByteSource> src = open_batch_input(inv, in, fd);
  if (src == nullptr) {
    err << "kolve: error: cannot open input file '" << inv.input << "'\n";
    return 1;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};

  // The header goes out at once: a live feed sees it before its first row.
  out << fmt.header();
  out.flush();
  // The progress line: on a terminal unless --no-progress, or with --progress.
  const bool tty = &err == &std::cerr && ::isatty(2) != 0;
  Progress progress(err, inv.progress == 1 || (inv.progress == 0 && tty), src->size());
  Warnings warnings(err);
  int status = 0;
  long long points = 0, bytes = 0;

  PipelineOptions opt;
  opt.threads = inv.threads;
  PipelineCallbacks cb;
  cb.work = [&](Piece& p) { work_piece(inv, fmt, p); };
  cb.deliver = [&](const Piece& p) {
    for (const PieceNote& n : p.notes) {
      progress.clear();
      switch (n.kind) {
        case note_warning: warnings.print(n.text); break;
        case note_error:
          err << "kolve: error: " << n.text << '\n';
          status = 1;
          break;
        default:
          // A fatal error: the rows before it, then the message; the run ends.
          out.write(p.out.data(), static_cast<std::streamsize>(n.at));
          out.flush();
          err << "kolve: error: " << n.text << '\n';
          status = 1;
          return false;
      }
    }
    out.write(p.out.data(), static_cast<std::streamsize>(p.out.size()));
    points += p.points;
    bytes += static_cast<long long>(p.text.size());
    progress.update(points, bytes);
    return true;
  };
  cb.idle = [&] { out.flush(); };
  try {
    run_pipeline(*src, opt, cb);
  } catch (const std::runtime_error& e) {
    progress.clear();
    err << "kolve: error: " << e.what() << '\n';
    return 1;
  }
  progress.clear();
  return status;
}

}  // namespace

// ---- Helpers for the subcommands ------------------------------------------------

int Command::index_of(std::string_view option) const {
  for (std::size_t k = 0; k < options.size(); ++k)
    if (option == options[k].name) return static_cast<int>(k);
  return -1;
}

const Command* find_command(std::string_view name) {
  for (const Command* c : commands())
    if (name == c->name) return c;
  return nullptr;
}

namespace {
const Value& value_of(const Invocation& inv, const Point& p, int idx) {
  const Value& v = p.v[static_cast<std::size_t>(idx)];
  if (!v.set) {
    const OptionInfo& o = inv.cmd->options[static_cast<std::size_t>(idx)];
    throw PointError(std::string("no value for ") + o.name + " (give --" + o.name +
                     (o.point && inv.batch ? " or put it on the line)" : ")"));
  }
  return v;
}
}  // namespace

float real_of(const Invocation& inv, const Point& p, int idx) { return value_of(inv, p, idx).r; }
std::int32_t int_of(const Invocation& inv, const Point& p, int idx) {
  return value_of(inv, p, idx).i;
}

void check_range(float v, float lo, float hi, const char* what, const char* unit) {
  if (!(v >= lo && v <= hi))
    throw PointError(std::string(what) + " " + format_real(v) + " is outside " + format_real(lo) +
                     " to " + format_real(hi) + " " + unit);
}

void check_latitude(float v, const char* what) { check_range(v, -90.0f, 90.0f, what, "degrees"); }

void check_height(float h) {
  if (!(h >= -100.0f)) throw PointError("height " + format_real(h) + " km is below -100 km");
  // Far beyond the magnetosphere the internal field means nothing, and the
  // arithmetic would end in overflow.
  if (h > 1.0e6f) throw PointError("height " + format_real(h) + " km is above 1000000 km");
}

// ---- The program ------------------------------------------------------------------

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  if (args.empty()) {
    err << "kolve: error: no subcommand given (try kolve --help)\n";
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_main_help(out);
    return 0;
  }
  const Command* cmd = find_command(args[0]);
  if (cmd == nullptr) {
    err << "kolve: error: unknown subcommand '" << args[0] << "' (try kolve --help)\n";
    return 2;
  }
  for (std::size_t a = 1; a < args.size(); ++a) {
    if (args[a] == "--help" || args[a] == "-h") {
      print_command_help(out, *cmd);
      return 0;
    }
  }
  Invocation inv;
  try {
    bool help = false;
    inv = parse(*cmd, args, help);
    if (help) {
      print_command_help(out, *cmd);
      return 0;
    }
  } catch (const UsageError& e) {
    err << "kolve: error: " << e.what() << '\n';
    return 2;
  }
  set_coefficient_directory(inv.data_dir);
  const Formatter fmt(inv.format, cmd->fields, inv.batch,
                      inv.batch && inv.echo ? echo_fields(*cmd) : std::vector<Field>{});
  int status = 0;
  // From here on the library's notices of this thread go to its buffers.
  collect_library_messages();
  try {
    if (cmd->prepare != nullptr) {
      cmd->prepare(inv);
      Result notes;
      take_library_messages(notes);
      Warnings(err).print(notes.warnings);
    }
    status = inv.batch ? run_batch(inv, fmt, in, out, err) : run_single(inv, fmt, out, err);
  } catch (const UsageError& e) {
    err << "kolve: error: " << e.what() << '\n';
    status = 2;
  } catch (const std::exception& e) {
    err << "kolve: error: " << e.what() << '\n';
    status = 1;
  }
  release_library_messages();
  out.flush();
  return status;
}

}  // namespace kolve::cli
