#include "batch.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>

#include "cli/longitude.h"
#include "cli/numbers.h"
#include "library_messages.h"
#include "pool.h"
#include "records/input_error.h"

namespace kolve::cli {

void Warnings::print(const std::vector<std::string>& w) {
  for (const std::string& s : w)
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

// Puts the values of a batch line over the point options, in their order.
// Values are separated by blanks, by a comma, or by a comma with blanks
// around it; a comma field with nothing in it ("50,,2016.6", or a line that
// starts with a comma) is a value left out, which keeps the option's value,
// so that the values after it stay in their columns.
void read_line_values(const Command& cmd, std::string_view s, Point& p) {
  const std::size_t n = cmd.options.size();
  const auto next_point = [&](std::size_t k) {
    while (k < n && !cmd.options[k].point) ++k;
    return k;
  };
  std::size_t k = next_point(0);  // the option the next value is for
  int count = 0;                  // values and empty fields so far
  std::size_t pos = 0;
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
      if (k >= n) {
        int np = 0;
        for (const OptionInfo& o : cmd.options) np += o.point ? 1 : 0;
        throw PointError("more than " + std::to_string(np) + " values");
      }
      const OptionInfo& o = cmd.options[k];
      Value& v = p.v[k];
      if (o.kind == Kind::real ? !(o.longitude ? parse_longitude(tok, v.r) : parse_real(tok, v.r))
                               : !parse_int(tok, v.i))
        throw PointError("value " + std::to_string(count) + " (" + o.name + "): '" +
                         std::string(tok) + "' is not " +
                         (o.kind == Kind::real ? "a finite number" : "an integer"));
      v.set = true;
      k = next_point(k + 1);
    }
    if (empty && k < n) {  // a value left out
      ++count;
      k = next_point(k + 1);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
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
  take_library_messages(r.warnings, item.line);
}

}  // namespace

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
  const std::function<void(std::size_t)> job = [&](std::size_t i) {
    evaluate_item(inv, fmt, items[i], results[i]);
  };
  while (!(eof && buf.empty())) {
    if (!eof) {
      const std::size_t old = buf.size();
      buf.resize(old + kPiece);
      src->read(buf.data() + old, static_cast<std::streamsize>(kPiece));
      const auto got = static_cast<std::size_t>(src->gcount());
      buf.resize(old + got);
      if (src->bad()) {
        err << "kolve: error: cannot read the batch input\n";
        return 1;
      }
      if (got < kPiece) eof = true;
    }
    // The complete lines of the buffer (and at the end of the input a last
    // line without line end).
    items.clear();
    std::size_t pos = 0;
    while (pos < buf.size()) {
      std::size_t nl = buf.find('\n', pos);
      if (nl == std::string::npos) {
        if (!eof) break;
        nl = buf.size();
      }
      std::string_view l(buf.data() + pos, nl - pos);
      pos = nl + 1;
      ++line_no;
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      // A file saved by a spreadsheet may start with the UTF-8 byte order mark.
      if (line_no == 1 && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
      const auto b = l.find_first_not_of(" \t");
      if (b == std::string_view::npos || l[b] == '#') continue;
      items.push_back(Item{line_no, l.substr(b)});
    }
    if (results.size() < items.size()) results.resize(items.size());
    pool.run(items.size(), job);
    text.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Result& r = results[i];
      warnings.print(r.warnings);
      if (r.fatal) {
        out << text;
        out.flush();
        err << "kolve: error: " << r.error << '\n';
        return 1;
      }
      if (!r.error.empty()) {
        fmt.error_row(text, items[i].line, r.error);
        err << "kolve: error: line " << items[i].line << ": " << r.error << '\n';
        status = 1;
      } else {
        text += r.out;
      }
    }
    out << text;
    buf.erase(0, std::min(pos, buf.size()));
  }
  return status;
}

}  // namespace kolve::cli
