/*
 * Runs the command-line program: run() finds the subcommand, parse() turns its arguments into an
 * Invocation, and the subcommand's evaluate function is then called for a single point or for each
 * usable line of a batch. Both ways go through evaluate_item(), which gathers rows, error and
 * warnings in a Result instead of writing to a stream, so worker threads can run it while
 * run_batch() alone writes, in input order. Library messages land in thread-local buffers, which
 * have to be connected before a point is evaluated and emptied after it, so that a message stays
 * with its point. A bad point costs only its own row, whereas a fatal error ends the run.
 */
#include "cli/app.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cli/data_dir.h"
#include "cli/numbers.h"
#include "cli/pool.h"
#include "mainfield/field_model.h"
#include "records/input_error.h"
#include "records/output.h"

namespace kolve::cli {

// ---- Options shared by every subcommand -------------------------------------
namespace {

// These values index kCommon as well as common_text and common_flag in parse(), so their order
// must be that of the rows below.
enum Common { c_format, c_batch, c_input, c_threads, c_data, c_help, c_count };

// The default given for format is only printed in the help. parse() sets inv.format just when
// --format was given, so changing the text here does not change the behaviour.
const OptionInfo kCommon[c_count] = {
    {"format", Kind::text, "table", "output format: table (aligned columns), csv, or json (one object per line)", false, false, "F"},
    {"batch", Kind::flag, nullptr, "read points from standard input, one per line (see Batches)"},
    {"input", Kind::text, nullptr, "read the batch from this file instead of standard input (implies --batch)", false, false, "FILE"},
    {"threads", Kind::integer, nullptr, "number of threads for a batch (default: the number of cores)"},
    {"data", Kind::text, nullptr, "directory of the field-model files dgrf1945.dat ... igrf2015s.dat (default: KOLVE_DATA, else the installed or source data directory)", false, false, "DIR"},
    {"help", Kind::flag, nullptr, "print this help and exit"},
};

// The placeholder carries its own leading blank, so callers append it straight to the option name:
// "--threads" becomes "--threads N". A flag gives an empty string, and a metavar set in the table
// wins over the one for the kind.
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
  // Help texts start in column 20 where the head fits: "  --format F" has 12 characters and gets 8
  // blanks. A head of 20 or more is followed by two blanks instead, so it never touches the text.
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
    // Text options always count as optional here because parse() never demands one. The brackets
    // have to follow the same conditions as its check for missing values.
    const bool optional = o.optional || o.def != nullptr || o.kind == Kind::flag || o.kind == Kind::text;
    os << ' ' << (optional ? "[" : "") << "--" << o.name << metavar(o) << (optional ? "]" : "");
  }
  os << " [--format F] [--batch [--input FILE]] [--threads N] [--data DIR]\n\n" << c.description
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
        "out between two commas (50,,2016.6).  Lines starting with # and blank lines are\n"
        "skipped.  A bad line gets an error row and the batch goes on.\n";
}

// ---- Parsing ----------------------------------------------------------------

void parse_value(const OptionInfo& o, std::string_view text, Value& v, const char* where) {
  // Every kind but real is read as an integer, so callers must handle flags and text options
  // themselves. The value is marked as set only after it was read successfully.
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

// args[0] is the subcommand, so reading starts at 1. An option given twice keeps its last value.
// When help is asked for, the Invocation comes back without defaults or checks and must not be
// evaluated.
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
    // This turns down plain words, single-dash options and a bare "--". A negative number is still
    // accepted as a value, because the value after an option is consumed together with it and
    // never reaches this test.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      throw UsageError("unexpected argument '" + arg + "' (options are written --name VALUE)");
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    // Only the first '=' splits, so "--input=a=b" names the file "a=b". has_value is kept apart
    // from the text so that "--input=" means an empty value and does not swallow the next
    // argument.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const OptionInfo* opt_info = nullptr;
    // The subcommand's own options are searched first, so one of them would hide a common option
    // of the same name.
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
      // The flag records that the option was given at all, which an empty text could not show. For
      // --threads the set member of its Value does this.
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
    // Defaults fill only what the command line left open, and numeric ones pass through the same
    // parser as typed values. This has to come before the check for missing values, which looks
    // only at whether a value is set.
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
  if (threads.set) {
    if (threads.i < 1 || threads.i > 1024) throw UsageError("--threads: must be from 1 to 1024");
    inv.threads = threads.i;
  } else {
    // hardware_concurrency() may return 0 when the number of cores is unknown, and the pool needs
    // at least one thread.
    inv.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  if (common_flag[c_data]) {
    inv.data_dir = common_text[c_data];
    // With an error code is_directory() returns false instead of throwing, so a path that cannot
    // be examined also ends as a usage error. Only a directory named by the user is checked here.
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
  // Line numbers start at 1; 0 marks the point of the options, whose warnings then carry no line
  // prefix.
  long line = 0;
  std::string_view text;  // the batch line (empty for the options' point)
};

// What evaluate_item() leaves for one item. run_batch() uses the same objects again for the next
// piece, so clear() must reset every member, or an old error or warning would turn up at a new
// point.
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
  // The buffer sets up no put area, so characters arrive through overflow() or xsputn() and are in
  // text at once, without a flush.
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
  // The streams and this flag exist once per thread, so a worker has to make its own call;
  // evaluate_item() does so before anything else.
  if (tl_units_set) return;
  rec::set_unit6(&tl_unit6);
  rec::set_unit7(&tl_unit7);
  tl_units_set = true;
}

// Undoes the connection for the calling thread only. Resetting the flag lets a later run() on the
// same thread connect the buffers again.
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
  // A moved-from string has an unspecified value, so it is cleared explicitly before the next
  // point writes to it.
  tl_unit7_buf.text.clear();
  std::istringstream lines(text);
  std::string l, msg;
  const auto flush = [&] {
    if (msg.empty()) return;
    r.warnings.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + msg);
    msg.clear();
  };
  // The records "", " A", "  B", "", " C" give the two warnings "A B" and "C": leading blanks are
  // dropped, and a blank record ends the message before it.
  while (std::getline(lines, l)) {
    const auto b = l.find_first_not_of(' ');
    if (b == std::string::npos) {
      flush();
      continue;
    }
    if (!msg.empty()) msg.push_back(' ');
    msg.append(l, b);
  }
  // No blank record follows the last warning, so it has to be pushed here.
  flush();
}

// Unit 7 is taken first because the part for unit 6 can return early. Both buffers are emptied in
// either case, so nothing is left for the next point. Lines from unit 6 get no line number, which
// lets Warnings print a repeated notice only once.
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

// Puts the values of a batch line over the point options, in their order.
// Values are separated by blanks, by a comma, or by a comma with blanks
// around it; a comma field with nothing in it ("50,,2016.6", or a line that
// starts with a comma) is a value left out, which keeps the option's value,
// so that the values after it stay in their columns.
void read_line_values(const Command& cmd, std::string_view s, Point& p) {
  const std::size_t n = cmd.options.size();
  // Steps over options that cannot stand on a batch line; the result is n when no point option is
  // left.
  const auto next_point = [&](std::size_t k) {
    while (k < n && !cmd.options[k].point) ++k;
    return k;
  };
  std::size_t k = next_point(0);  // the option the next value is for
  int count = 0;                  // values and empty fields so far
  std::size_t pos = 0;
  // The outer loop goes from comma to comma, the inner one over the blank-separated values in
  // between, so "50 10,2016.6" gives three values just as "50,10,2016.6" does.
  while (true) {
    const std::size_t comma = s.find(',', pos);
    const std::string_view part =
        s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    bool empty = true;
    std::size_t q = 0;
    while (true) {
      while (q < part.size() && is_blank(part[q])) ++q;
      if (q >= part.size()) break;
      std::size_t end = q;
      while (end < part.size() && !is_blank(part[end])) ++end;
      const std::string_view tok = part.substr(q, end - q);
      q = end;
      empty = false;
      ++count;
      // A further value has no option to go to, so the line is refused rather than cut. The
      // options are counted only for the message.
      if (k >= n) {
        int np = 0;
        for (const OptionInfo& o : cmd.options) np += o.point ? 1 : 0;
        throw PointError("more than " + std::to_string(np) + " values");
      }
      const OptionInfo& o = cmd.options[k];
      Value& v = p.v[k];
      // count includes the fields left out, so the number in the message is the column the user
      // sees: in "50,,x" the bad value is number 3.
      if (o.kind == Kind::real ? !parse_real(tok, v.r) : !parse_int(tok, v.i))
        throw PointError("value " + std::to_string(count) + " (" + o.name + "): '" +
                         std::string(tok) + "' is not " +
                         (o.kind == Kind::real ? "a finite number" : "an integer"));
      v.set = true;
      k = next_point(k + 1);
    }
    // A trailing comma also leaves an empty field, which skips one more option if there is one.
    // Once the options are used up, empty fields are ignored, so a closing comma on a full line is
    // no error.
    if (empty && k < n) {  // a value left out
      ++count;
      k = next_point(k + 1);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
}

// Failures derived from std::exception are turned into a Result here, so they do not escape into
// the worker pool. PointError spoils only this item, while FatalError and InputError also set
// fatal, which makes run_batch() stop.
void evaluate_item(const Invocation& inv, const Formatter& fmt, const Item& item, Result& r) {
  collect_library_messages();
  r.clear();
  const Command& cmd = *inv.cmd;
  try {
    // Each item works on its own copy, so the values of one line never reach another line or
    // another thread.
    Point p = inv.base;
    p.line = item.line;
    if (inv.batch) read_line_values(cmd, item.text, p);
    Emitter em(fmt, r.out, r.warnings);
    cmd.evaluate(inv, p, em);
  } catch (const PointError& e) {
    // The subcommand may have emitted rows before it failed; they are dropped so that a failed
    // point leaves no partial output.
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
  // This stands after the handlers so that a failed point hands over its messages too. Otherwise
  // they would be reported with the next point on this thread.
  take_library_messages(r, item.line);
}

// Prints each distinct text once in the lifetime of the object. run_batch() keeps one for the
// whole input, so a notice repeated by thousands of points appears once, while texts with
// different line numbers stay separate.
class Warnings {
 public:
  explicit Warnings(std::ostream& err) : err_(err) {}
  void print(const std::vector<std::string>& w) {
    for (const std::string& s : w)
      if (seen_.insert(s).second) err_ << "kolve: warning: " << s << '\n';
  }

 private:
  std::ostream& err_;
  std::set<std::string> seen_;
};

// The header is written only after the point has succeeded, so a failure leaves nothing on the
// output stream and returns 1.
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

// Returns 0 when every line succeeded, otherwise 1. Memory use follows the piece size and the
// longest line, not the length of the input.
int run_batch(const Invocation& inv, const Formatter& fmt, std::istream& in, std::ostream& out,
              std::ostream& err) {
  std::ifstream file;
  std::istream* src = &in;
  if (!inv.input.empty()) {
    file.open(inv.input, std::ios::binary);
    if (!file) {
      err << "kolve: error: cannot open input file '" << inv.input << "'\n";
      return 1;
    }
    src = &file;
  }
  out << fmt.header();
  WorkerPool pool(inv.threads);
  // The input is taken in pieces of this many bytes (some thousands of
  // lines); the lines of a piece are evaluated in parallel and their rows
  // written in input order before the next piece is read.
  constexpr std::size_t kPiece = 1 << 18;
  std::string buf;
  std::vector<Item> items;
  std::vector<Result> results;
  std::string text;
  Warnings warnings(err);
  int status = 0;
  long line_no = 0;
  bool eof = false;
  // Each call writes only results[i], and the invocation, formatter and items are just read, so
  // the jobs need no lock between them.
  const std::function<void(std::size_t)> job = [&](std::size_t i) {
    evaluate_item(inv, fmt, items[i], results[i]);
  };
  while (!(eof && buf.empty())) {
    if (!eof) {
      // The new bytes go behind the unfinished line kept from the last round. If the last newline
      // of a full first piece of 262144 bytes is at index 262100, 43 bytes stay and the next read
      // starts at offset 43.
      const std::size_t old = buf.size();
      buf.resize(old + kPiece);
      src->read(buf.data() + old, static_cast<std::streamsize>(kPiece));
      const auto got = static_cast<std::size_t>(src->gcount());
      buf.resize(old + got);
      if (src->bad()) {
        err << "kolve: error: cannot read the batch input\n";
        return 1;
      }
      // read() returns fewer bytes than asked for only when the stream ends or fails. An input of
      // exactly 262144 bytes fills the first read, and the end is noticed by a second one that
      // gets 0.
      if (got < kPiece) eof = true;
    }
    // The complete lines of the buffer (and at the end of the input a last
    // line without line end).
    items.clear();
    std::size_t pos = 0;
    while (pos < buf.size()) {
      std::size_t nl = buf.find('\n', pos);
      if (nl == std::string::npos) {
        // Without a newline the rest waits for the next piece, unless the input has ended and it
        // is the last line.
        if (!eof) break;
        nl = buf.size();
      }
      std::string_view l(buf.data() + pos, nl - pos);
      pos = nl + 1;
      // Blank and comment lines are counted as well, so that messages give the line numbers of the
      // input.
      ++line_no;
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      // A file saved by a spreadsheet may start with the UTF-8 byte order mark.
      if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
      const auto b = l.find_first_not_of(" \t");
      if (b == std::string_view::npos || l[b] == '#') continue;
      // The item holds a view into buf, so buf must not be changed until the pool has finished
      // with the piece.
      items.push_back(Item{line_no, l.substr(b)});
    }
    // The vector only grows. A smaller piece leaves old entries at its end, so the loops below run
    // to items.size() and not to results.size().
    if (results.size() < items.size()) results.resize(items.size());
    pool.run(items.size(), job);
    text.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Result& r = results[i];
      warnings.print(r.warnings);
      // The rows of the points before the fatal one are still written. Later ones of the same
      // piece are dropped, although they may have been evaluated already.
      if (r.fatal) {
        out << text;
        out.flush();
        err << "kolve: error: " << r.error << '\n';
        return 1;
      }
      if (!r.error.empty()) {
        // The error row takes the point's place in the output, so rows stay in input order. The
        // batch continues, and the failure is remembered in the exit status.
        fmt.error_row(text, items[i].line, r.error);
        err << "kolve: error: line " << items[i].line << ": " << r.error << '\n';
        status = 1;
      } else {
        text += r.out;
      }
    }
    out << text;
    // For a last line without a newline, pos is one past the end of the buffer, and the minimum
    // keeps the count within it. What remains is the unfinished line.
    buf.erase(0, std::min(pos, buf.size()));
  }
  return status;
}

}  // namespace

// ---- Helpers for the subcommands ------------------------------------------------

int Command::index_of(std::string_view option) const {
  // Names must match exactly, without abbreviations. The index found serves for options, for the
  // values of a Point and for the text and flag vectors alike; -1 means the name is not one of
  // this subcommand's.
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
// A missing value is a PointError, so in a batch only that line fails. For a single point parse()
// has already demanded the required values, which leaves the optional ones to be caught here. The
// reference points into p and lives no longer than it.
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

// Only the presence of the value is checked, not its kind, so the option at idx must be of kind
// real here, and of kind integer for int_of().
float real_of(const Invocation& inv, const Point& p, int idx) { return value_of(inv, p, idx).r; }
std::int32_t int_of(const Invocation& inv, const Point& p, int idx) {
  return value_of(inv, p, idx).i;
}

void check_range(float v, float lo, float hi, const char* what, const char* unit) {
  // Both limits are allowed. The condition is written as a negation because comparisons with NaN
  // are false, so a NaN is refused as well.
  if (!(v >= lo && v <= hi))
    throw PointError(std::string(what) + " " + format_real(v) + " is outside " + format_real(lo) +
                     " to " + format_real(hi) + " " + unit);
}

void check_latitude(float v, const char* what) { check_range(v, -90.0f, 90.0f, what, "degrees"); }

void check_height(float h) {
  // The negated form also catches NaN, so the plain comparison for the upper limit is enough.
  if (!(h >= -100.0f)) throw PointError("height " + format_real(h) + " km is below -100 km");
  // Far beyond the magnetosphere the internal field means nothing, and the
  // arithmetic would end in overflow.
  if (h > 1.0e6f) throw PointError("height " + format_real(h) + " km is above 1000000 km");
}

// ---- The program ------------------------------------------------------------------

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  // args starts with the subcommand, without the program's name. Wrong usage returns 2, a failed
  // point or data file 1.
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
  // Help is looked for before the options are parsed, so it is shown even when another argument on
  // the line would be refused.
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
  // The directory is set before prepare and the workers start, so it is in place for all code of
  // the subcommand.
  set_coefficient_directory(inv.data_dir);
  const Formatter fmt(inv.format, cmd->fields, inv.batch);
  int status = 0;
  // From here on the library's notices of this thread go to its buffers.
  collect_library_messages();
  try {
    // prepare runs once on this thread, ahead of the points. Its messages are taken at once, since
    // in a single-point run they would otherwise be added to those of the point.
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
  // Reached after normal ends and caught exceptions alike, so the library does not keep writing
  // into this thread's buffers once the run is over.
  release_library_messages();
  out.flush();
  return status;
}

}  // namespace kolve::cli
