#include "batch.h"
#include "batch_blocks.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

#include "services/errors.h"
#include "services/longitude.h"
#include "services/numbers.h"
#include "services/library_messages.h"
#include "services/model_year.h"
#include "services/year_warnings.h"
#include "cli/batch_text.h"
#include "fd_output.h"
#include "cli/pipeline.h"
#include "cli/progress.h"

namespace kolve::cli {

void Warnings::print(const std::vector<std::string>& w) {
  for (const std::string& s : w) print(s);
}

void Warnings::print(const std::string& s) {
  if (seen_.insert(s).second) err_ << "kolve: warning: " << s << '\n';
}

namespace {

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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The bytes that end a value outside quotes: blank, tab, comma (one table
// look-up per byte of the line).
struct ValueEnds {
  bool end[256] = {};
  constexpr ValueEnds() {
    end[static_cast<unsigned char>(' ')] = true;
    end[static_cast<unsigned char>('\t')] = true;
    end[static_cast<unsigned char>(',')] = true;
  }
};
constexpr ValueEnds kValueEnds;
inline bool ends_value(char c) { return kValueEnds.end[static_cast<unsigned char>(c)]; }

// Calls value(token) for every value of a batch line and gap() for every
// value left out, in order.  Values are separated by blanks, by a comma, or
// by a comma with blanks around it; a comma field with nothing in it
// ("50,,2016.6", or a line that starts with a comma) is a value left out.  A
// value may be written in CSV double quotes ("50.1", a doubled quote inside
// standing for one); the quotes are not part of it, and "" is a value left
// out.  One pass over the line: this runs for every point of a batch.
template <class Value, class Gap>
void for_each_value(std::string_view s, Value&& value, Gap&& gap) {
  const std::size_t n = s.size();
  std::size_t pos = 0;
  std::string unquoted;
  for (;;) {
    bool empty = true;  // nothing in this comma field yet
    for (;;) {
      while (pos < n && is_blank(s[pos])) ++pos;
      if (pos >= n || s[pos] == ',') break;
      const std::size_t start = pos;
      if (s[pos] == '"') {
        // Up to the closing quote, over blanks and commas.
        ++pos;
        while (pos < n) {
          if (s[pos] == '"') {
            if (pos + 1 < n && s[pos + 1] == '"') {
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          ++pos;
        }
      }
      while (pos < n && !ends_value(s[pos])) ++pos;
      std::string_view tok = s.substr(start, pos - start);
      empty = false;
      if (tok.front() == '"' && unquote_csv_field(tok, unquoted)) {
        if (unquoted.empty()) {
          gap();
          continue;
        }
        tok = unquoted;
      }
      value(tok);
    }
    if (empty) gap();
    if (pos >= n) return;
    ++pos;  // the comma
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
        if (o.kind == Kind::year) {
          const std::string why = parse_year(tok, v);
          if (!why.empty())
            throw PointError("value " + std::to_string(count) + " (" + o.name + "): " + why);
        } else if (o.kind == Kind::real ? !(o.longitude ? parse_longitude(tok, v.r) : parse_real(tok, v.r))
                                        : !parse_int(tok, v.i)) {
          throw PointError("value " + std::to_string(count) + " (" + o.name + "): " + quote_value(tok) +
                           " is not " + (o.kind == Kind::real ? "a finite number" : "an integer"));
        }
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

void evaluate_item(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
                   const Item& item, Result& r) {
  collect_library_messages();
  r.clear();
  const Command& cmd = *inv.cmd;
  try {
    Point p = inv.base;
    p.line = item.line;
    if (inv.batch) read_line_values(cmd, item.text, p);
    FormattedRows rows(fmt, r.out);
    Emitter em(rows, r.warnings);
    cmd.evaluate(inv, prepared, p, em);
  } catch (const std::exception&) {
    // The services' reading of the failure: its message, and whether it
    // stops the run.
    const ServiceError e = current_error(cmd, ServiceError::Kind::point);
    r.out.clear();
    r.error = e.message;
    r.fatal = e.kind == ServiceError::Kind::fatal;
  }
  take_library_messages(r.warnings, item.line);
}

}  // namespace

int run_single(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
               std::ostream& out, std::ostream& err) {
  Result r;
  evaluate_item(inv, prepared, fmt, Item{}, r);
  const unsigned year_kinds = take_point_year_warnings();
  if (r.error.empty() && inv.year_warnings != nullptr) inv.year_warnings->add_point(year_kinds);
  Warnings w(err);
  w.print(r.warnings);
  if (!r.error.empty()) {
    err << "kolve: error: " << r.error << '\n';
    return 1;
  }
  out << fmt.header() << r.out;
  return 0;
}

namespace {

// ---- Batches ---------------------------------------------------------------------

// The messages of a piece for standard error; and the year warnings of a
// point that gives rows, as note_years plus the bits of its kinds
// (take_point_year_warnings), counted when the piece is delivered.
enum NoteKind { note_warning, note_error, note_fatal, note_years };

// Evaluates the lines of a piece into its output: rows, error rows, and the
// notes for standard error in input order.  Runs on any worker thread.
void work_piece(const Invocation& inv, const Prepared& prepared, const Formatter& fmt, Piece& piece) {
  collect_library_messages();
  const Command& cmd = *inv.cmd;
  Result r;
  std::array<Cell, kMaxOptions + 1> echo{};
  std::size_t echo_n = 0;
  LineBlocks blocks(inv, prepared, piece,
                    [&](std::string_view t, Point& q) { read_line_values(cmd, t, q); });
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
      if (!blocks.point_of(line_no, l, p)) read_line_values(cmd, l, p);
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
      FormattedRows rows(fmt, piece.out, std::span<const Cell>(echo.data(), inv.echo ? echo_n : 0));
      Emitter em(rows, r.warnings);
      if (!blocks.rows_of(line_no, em)) cmd.evaluate(inv, prepared, p, em);
    } catch (const std::exception&) {
      const ServiceError e = current_error(cmd, ServiceError::Kind::point);
      r.error = e.message;
      r.fatal = e.kind == ServiceError::Kind::fatal;
    }
    take_library_messages(r.warnings, line_no);
    const unsigned year_kinds = take_point_year_warnings();
    if (r.error.empty() && year_kinds != 0)
      piece.notes.push_back({row_start, note_years + static_cast<int>(year_kinds), {}});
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
    if (fd < 0) return nullptr;  // errno says why
    // A directory opens but cannot be read.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
      return nullptr;
    }
    return std::make_unique<FdSource>(fd);
  }
  // The process's own standard input is read with read(2), so that a line
  // typed or sent by a live feed is worked on as soon as it arrives.
  if (in.rdbuf() == std::cin.rdbuf()) return std::make_unique<FdSource>(0);
  return std::make_unique<StreamSource>(in);
}

}  // namespace

std::vector<Field> echo_fields(const Command& cmd) {
  std::vector<Field> f{{"line"}};
  for (const OptionInfo& o : cmd.options)
    if (o.point) f.push_back({o.name});
  return f;
}

int output_error_number(const std::ostream& out) {
  // The program's own output buffer knows the reason; any other stream
  // leaves what the system last said.
  if (const auto* b = dynamic_cast<const FdOutputBuffer*>(out.rdbuf()); b != nullptr && b->error() != 0)
    return b->error();
  return errno != 0 ? errno : EIO;
}

int run_batch(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
              std::istream& in, std::ostream& out, std::ostream& err, int& out_error) {
  out_error = 0;
  // A failed write or flush of the output ends the batch: every row after
  // it would be computed for nothing.
  const auto output_ok = [&] {
    if (out_error == 0 && !out) out_error = output_error_number(out);
    return out_error == 0;
  };
  int fd = -1;
  std::unique_ptr<ByteSource> src = open_batch_input(inv, in, fd);
  if (src == nullptr) {
    const int why = errno;
    err << "kolve: error: cannot open input file " << quote_value(inv.input) << ": "
        << std::strerror(why) << '\n';
    return 1;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};

  // The header goes out at once: a live feed sees it before its first row.
  errno = 0;
  out << fmt.header();
  out.flush();
  if (!output_ok()) return 1;
  // The progress line: on a terminal unless --no-progress, or with --progress.
  const bool tty = &err == &std::cerr && ::isatty(2) != 0;
  Progress progress(err, inv.progress == 1 || (inv.progress == 0 && tty), src->size());
  Warnings warnings(err);
  int status = 0;
  long long points = 0, bytes = 0;

  PipelineOptions opt;
  opt.threads = inv.threads;
  PipelineCallbacks cb;
  cb.work = [&](Piece& p) { work_piece(inv, prepared, fmt, p); };
  cb.deliver = [&](const Piece& p) {
    for (const PieceNote& n : p.notes) {
      if (n.kind >= note_years) {
        if (inv.year_warnings != nullptr)
          inv.year_warnings->add_point(static_cast<unsigned>(n.kind - note_years));
        continue;
      }
      progress.clear();
      switch (n.kind) {
        case note_warning: warnings.print(n.text); break;
        case note_error:
          err << "kolve: error: " << n.text << '\n';
          status = 1;
          break;
        default:
          // A fatal error: the rows before it, then the message; the run ends.
          errno = 0;
          out.write(p.out.data(), static_cast<std::streamsize>(n.at));
          out.flush();
          output_ok();
          err << "kolve: error: " << n.text << '\n';
          status = 1;
          return false;
      }
    }
    errno = 0;
    out.write(p.out.data(), static_cast<std::streamsize>(p.out.size()));
    if (!output_ok()) return false;
    points += p.points;
    bytes += static_cast<long long>(p.text.size());
    progress.update(points, bytes);
    return true;
  };
  cb.idle = [&] {
    errno = 0;
    out.flush();
    output_ok();  // the next delivery stops the batch
  };
  try {
    run_pipeline(*src, opt, cb);
  } catch (const std::runtime_error& e) {
    progress.clear();
    err << "kolve: error: " << e.what() << '\n';
    return 1;
  }
  progress.clear();
  return out_error != 0 ? 1 : status;
}

}  // namespace kolve::cli
