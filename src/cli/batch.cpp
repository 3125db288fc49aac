#include "batch.h"
#include "batch_blocks.h"
#include "batch_lines.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

#include "services/errors.h"
#include "services/header_names.h"
#include "base/quote.h"
#include "services/longitude.h"
#include "services/numbers.h"
#include "services/point_diagnostics.h"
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
  YearNotes years;  // the kinds of year warning of the point
  void clear() {
    out.clear();
    error.clear();
    fatal = false;
    warnings.clear();
    years = YearNotes{};
  }
};

// The text of the year option k of a point as typed: the line's token, else
// the command line's.
std::string_view typed_year(const Invocation& inv, const LineTexts& texts, std::size_t k) {
  if (!texts.typed[k].empty()) return texts.typed[k];
  return k < inv.typed.size() ? std::string_view(inv.typed[k]) : std::string_view();
}

// The error of the exception being handled, its year named as typed.
ServiceError point_error(const Invocation& inv, const LineTexts& texts) {
  ServiceError e = current_error(*inv.cmd, ServiceError::Kind::point);
  // A file the data directory lacks: say where the directory came from
  // when the command line did not name it.
  if (e.kind == ServiceError::Kind::fatal && !inv.data_dir_origin.empty() &&
      e.message.starts_with(inv.data_dir))
    e.message += " (the field-model directory " + rec::quote_token(inv.data_dir) + " is from " +
                 inv.data_dir_origin + ")";
  if (e.option >= 0 && inv.cmd->options[static_cast<std::size_t>(e.option)].kind == Kind::year)
    e.message = name_year_as_typed(std::move(e.message),
                                   typed_year(inv, texts, static_cast<std::size_t>(e.option)));
  return e;
}

void evaluate_item(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
                   const Item& item, Result& r) {
  r.clear();
  const Command& cmd = *inv.cmd;
  PointDiagnostics diagnostics;
  LineTexts texts;
  try {
    Point p = inv.base;
    p.line = item.line;
    if (inv.batch) read_line_values(cmd, Columns{}, item.text, p, texts);
    FormattedRows rows(fmt, r.out);
    Emitter em(rows, r.warnings, &diagnostics, &r.years);
    cmd.evaluate(inv, prepared, p, em);
  } catch (const std::exception&) {
    // The services' reading of the failure: its message, and whether it
    // stops the run.
    const ServiceError e = point_error(inv, texts);
    r.out.clear();
    r.error = e.message;
    r.fatal = e.kind == ServiceError::Kind::fatal;
  }
  diagnostics.take_warnings(r.warnings, item.line);
}

}  // namespace

int run_single(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
               std::ostream& out, std::ostream& err) {
  Result r;
  evaluate_item(inv, prepared, fmt, Item{}, r);
  const unsigned year_kinds = r.years.kinds;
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
// (the YearNotes of the point), counted when the piece is delivered.
enum NoteKind { note_warning, note_error, note_fatal, note_years };

// True when a date is written as such: its echo is its text.
bool is_date_text(std::string_view t) { return t.size() >= 10 && t[4] == '-'; }

// Evaluates the lines of a piece into its output: rows, error rows, and the
// notes for standard error in input order.  Runs on any worker thread.
void work_piece(const Invocation& inv, const Prepared& prepared, const Formatter& fmt,
                const Columns& cols, Piece& piece) {
  const Command& cmd = *inv.cmd;
  Result r;
  LineTexts texts;
  PointDiagnostics diagnostics;
  std::vector<Cell> echo;
  // The block kernel reads the lines ahead with the same columns.  Its
  // values serve a line whose texts are not needed (no echo, no extra
  // columns); otherwise, and for a point it leaves, the line is read again.
  const bool texts_needed = inv.echo || !cols.extra_names.empty();
  // The texts read ahead are not kept: one set serves every line (made and
  // dropped per line, its sixteen strings cost as much as the reading).
  LineTexts unused;
  LineBlocks blocks(inv, prepared, piece, [&](std::string_view t, Point& q) {
    read_line_values(cmd, cols, t, q, unused);
  });
  for_each_line(piece, [&](std::string_view l, long line_no) {
    if (piece.stop) return;
    // A file saved by a spreadsheet may start with the UTF-8 byte order mark.
    if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    const auto b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos || l[b] == '#') return;
    l.remove_prefix(b);
    // The header, and header lines further on (files joined one after
    // another): the same line again, or the point options' names in order.
    if (line_no == cols.header_line || (cols.by_name() && l == cols.header_text) ||
        is_header_line(cmd, l))
      return;
    ++piece.points;
    const std::size_t row_start = piece.out.size();
    r.clear();
    bool parsed = false;
    echo.clear();
    if (inv.echo) echo.push_back(Cell::integer(static_cast<std::int32_t>(line_no)));
    try {
      Point p = inv.base;
      p.line = line_no;
      const bool ahead = !texts_needed && blocks.point_of(line_no, l, p);
      if (!ahead) read_line_values(cmd, cols, l, p, texts);
      parsed = true;
      if (inv.echo) {
        for (std::size_t k = 0; k < cmd.options.size(); ++k) {
          const OptionInfo& o = cmd.options[k];
          if (!o.point) continue;
          const Value& v = p.v[k];
          Cell c = !v.set ? Cell::missing() : o.kind == Kind::integer ? Cell::integer(v.i) : Cell::input(v.r);
          // The year as typed: a date stays its text.
          if (v.set && o.kind == Kind::year) {
            const std::string_view t = typed_year(inv, texts, k);
            if (is_date_text(t)) c = Cell::kept_text(t.data());
          }
          echo.push_back(c);
        }
      }
      for (std::size_t e = 0; e < texts.extras.size(); ++e)
        echo.push_back(texts.extra_given[e] ? Cell::kept_text(texts.extras[e].c_str()) : Cell::missing());
      FormattedRows rows(fmt, piece.out, std::span<const Cell>(echo.data(), echo.size()));
      Emitter em(rows, r.warnings, &diagnostics, &r.years);
      if (!(ahead && blocks.rows_of(line_no, em))) {
        // A point the block kernel left: its texts for the messages, then
        // the kernel of one point.
        if (ahead) read_line_values(cmd, cols, l, p, texts);
        cmd.evaluate(inv, prepared, p, em);
      }
    } catch (const std::exception&) {
      const ServiceError e = point_error(inv, texts);
      r.error = e.message;
      r.fatal = e.kind == ServiceError::Kind::fatal;
    }
    diagnostics.take_warnings(r.warnings, line_no);
    const unsigned year_kinds = r.years.kinds;
    r.years = YearNotes{};
    if (r.error.empty() && year_kinds != 0)
      piece.notes.push_back(
          {row_start, note_years + static_cast<int>(year_kinds), std::to_string(line_no)});
    if (!r.error.empty()) piece.out.resize(row_start);
    for (std::string& w : r.warnings) piece.notes.push_back({row_start, note_warning, std::move(w)});
    if (r.fatal) {
      piece.notes.push_back({row_start, note_fatal, r.error});
      piece.stop = true;
      return;
    }
    if (!r.error.empty()) {
      // The values could not be read: only the line number is known.
      if (!parsed) echo.resize(inv.echo ? 1 : 0);
      fmt.error_row(piece.out, line_no, r.error, std::span<const Cell>(echo.data(), echo.size()));
      piece.notes.push_back({row_start, note_error, "line " + std::to_string(line_no) + ": " + r.error});
    }
  });
}

// The longest start of the input looked at for the first line.
constexpr std::size_t kHeaderBytes = 1 << 20;

// The first line of head that is neither blank nor a comment, as the
// pieces see it (without the byte order mark, leading blanks and the line
// end), and its number; false while head holds no such whole line.
bool first_point_line(std::string_view head, std::string_view& first, long& number) {
  std::size_t at = 0;
  long line = 1;
  for (;;) {
    const std::size_t nl = head.find('\n', at);
    if (nl == std::string_view::npos) return false;
    std::string_view l = head.substr(at, nl - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (line == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
    const auto b = l.find_first_not_of(" \t");
    if (b != std::string_view::npos && l[b] != '#') {
      first = l.substr(b);
      number = line;
      return true;
    }
    at = nl + 1;
    ++line;
  }
}

// The source with the bytes read ahead of the pipeline put back in front.
class PeekSource final : public ByteSource {
 public:
  PeekSource(ByteSource& src, std::string head) : src_(src), head_(std::move(head)) {}
  std::size_t read(char* buf, std::size_t n, const std::atomic<bool>& stop) override {
    if (at_ < head_.size()) {
      const std::size_t k = std::min(n, head_.size() - at_);
      std::memcpy(buf, head_.data() + at_, k);
      at_ += k;
      return k;
    }
    return src_.read(buf, n, stop);
  }
  long long size() const override { return src_.size(); }

 private:
  ByteSource& src_;
  std::string head_;
  std::size_t at_ = 0;
};

const Command& cmd_of(const Invocation& inv) { return *inv.cmd; }

// The descriptor the batch is read from, -1 for a stream of the caller's.
int fd_of_input(const Invocation& inv, std::istream& in, int file_fd) {
  if (file_fd >= 0) return file_fd;
  if ((inv.input.empty() || inv.input == "-") && in.rdbuf() == std::cin.rdbuf()) return 0;
  return -1;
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

// A name made at run time for a Field (which keeps a pointer), kept for the
// life of the process.  Called on the main thread only.
const char* lasting_name(std::string name) {
  static std::set<std::string> names;
  return names.insert(std::move(name)).first->c_str();
}
}  // namespace

std::vector<Field> echo_fields(const Command& cmd) {
  std::vector<Field> f{{"line"}};
  // Names of their own, so that no result column repeats them.
  for (const OptionInfo& o : cmd.options)
    if (o.point) f.push_back({lasting_name(std::string("in_") + o.name)});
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
              std::istream& in, std::ostream& out, std::ostream& err, int& out_error,
              Progress* run_progress) {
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

  // The first line of points or names is looked at before the pipeline
  // reads the input, so that a header line can name the columns and add
  // its other columns to the output's header.  A live feed that sends
  // nothing for a second gets the output's header first (it may wait for
  // it); its header, when it comes, still names the columns, but its other
  // columns cannot join the output's header any more.
  const bool timed = fd_of_input(inv, in, fd) >= 0 && src->size() < 0;
  std::string head;
  bool header_written = false;
  const auto write_header = [&](const Formatter& f) {
    header_written = true;
    errno = 0;
    out << f.header();
    out.flush();
    return output_ok();
  };
  long first_line = 0;
  std::string_view first;
  bool added_line_end = false;  // head ends with a line end the input lacks
  try {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const std::atomic<bool> no_stop{false};
    std::vector<char> buf(65536);
    for (;;) {
      if (first_point_line(head, first, first_line)) break;
      if (head.size() > kHeaderBytes) break;  // no line that short: no header
      if (timed && !header_written) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd pf{fd_of_input(inv, in, fd), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pf, 1, static_cast<int>(left.count())) == 0) {
          if (!write_header(fmt)) return 1;
          continue;
        }
      }
      const std::size_t got = src->read(buf.data(), buf.size(), no_stop);
      if (got == 0) {
        // The end: a last line without a line end counts too.
        if (!head.empty() && head.back() != '\n') {
          head.push_back('\n');
          added_line_end = true;
        }
        first_point_line(head, first, first_line);
        break;
      }
      head.append(buf.data(), got);
    }
  } catch (const std::runtime_error& e) {
    err << "kolve: error: " << e.what() << '\n';
    return 1;
  }
  Columns cols;
  // A header of the point options' names in their order (or its start)
  // reads as a batch without one does.
  if (first_line > 0 && is_names_line(first) && !is_header_line(cmd_of(inv), first)) {
    std::vector<std::string> taken;
    for (const Field& f : fmt.fields()) taken.emplace_back(f.name);
    read_header(cmd_of(inv), first, first_line, taken, cols);
    if (header_written && !cols.extra_names.empty()) {
      std::string names;
      for (const std::string& n : cols.extra_names) names.append(names.empty() ? "" : ", ").append(n);
      Warnings(err).print("line " + std::to_string(first_line) +
                          ": the header came after the output's header (a feed that waited more "
                          "than a second): its columns " + names + " are not written back");
      for (int& e : cols.extra) e = -1;
      cols.extra_names.clear();
    }
  }
  std::optional<Formatter> own;
  if (!cols.extra_names.empty()) {
    std::vector<Field> prefix = inv.echo ? echo_fields(cmd_of(inv)) : std::vector<Field>{};
    for (const std::string& n : cols.extra_names) prefix.push_back({lasting_name(n), true});
    own.emplace(inv.format, cmd_of(inv).fields_of(inv), true, std::move(prefix));
  }
  const Formatter& f = own ? *own : fmt;
  if (!header_written && !write_header(f)) return 1;
  // The header is read (its text copied): the input goes on as it was.
  if (added_line_end) head.pop_back();
  PeekSource peeked(*src, std::move(head));
  // The progress line: on a terminal unless --no-progress, or with --progress.
  const bool tty = &err == &std::cerr && ::isatty(2) != 0;
  std::optional<Progress> own_progress;
  if (run_progress == nullptr)
    own_progress.emplace(err, inv.progress == 1 || (inv.progress == 0 && tty), peeked.size());
  Progress& progress = run_progress != nullptr ? *run_progress : *own_progress;
  progress.start(peeked.size());
  Warnings warnings(err);
  int status = 0;
  long long points = 0, bytes = 0;

  PipelineOptions opt;
  opt.threads = inv.threads;
  PipelineCallbacks cb;
  cb.work = [&](Piece& p) { work_piece(inv, prepared, f, cols, p); };
  cb.deliver = [&](const Piece& p) {
    for (const PieceNote& n : p.notes) {
      if (n.kind >= note_years) {
        if (inv.year_warnings != nullptr)
          inv.year_warnings->add_point(static_cast<unsigned>(n.kind - note_years),
                                       std::stol(n.text));
        continue;
      }
      // The line wiped and kept away while the message is written (a
      // table build on a worker may draw meanwhile).
      const auto held = progress.hold();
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
    run_pipeline(peeked, opt, cb);
  } catch (const std::runtime_error& e) {
    progress.clear();
    err << "kolve: error: " << e.what() << '\n';
    return 1;
  }
  progress.clear();
  return out_error != 0 ? 1 : status;
}

}  // namespace kolve::cli
