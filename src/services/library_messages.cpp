#include "services/library_messages.h"

#include <sstream>
#include <streambuf>

#include "records/notices.h"
#include "records/output.h"

namespace kolve::services {
namespace {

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

}  // namespace

void collect_library_messages() {
  if (tl_units_set) return;
  rec::set_unit6(&tl_unit6);
  rec::set_unit7(&tl_unit7);
  rec::clear_notices();
  tl_units_set = true;
}

void release_library_messages() {
  if (!tl_units_set) return;
  rec::set_unit6(nullptr);
  rec::set_unit7(nullptr);
  tl_units_set = false;
}

namespace {

// The warnings of message unit 7: each is an empty record followed by its
// lines; the lines of one warning are joined into one message.
void take_unit7_warnings(std::vector<std::string>& warnings, long line) {
  if (tl_unit7_buf.text.empty()) return;
  const std::string text = std::move(tl_unit7_buf.text);
  tl_unit7_buf.text.clear();
  std::istringstream lines(text);
  std::string l, msg;
  const auto flush = [&] {
    if (msg.empty()) return;
    warnings.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + msg);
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

}  // namespace

void take_library_messages(std::vector<std::string>& warnings, long line_no) {
  take_unit7_warnings(warnings, line_no);
  // The year notices of the main field, the reference field and the frame
  // set-up are replaced by the program's own warnings (counted per kind over
  // the run, the same on every thread); the reader's missing-file notice by
  // its error.
  const bool replaced = rec::take_notices().any();
  if (tl_unit6_buf.text.empty()) return;
  const std::string text = std::move(tl_unit6_buf.text);
  tl_unit6_buf.text.clear();
  if (replaced) return;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto b = line.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    warnings.push_back(line.substr(b));
  }
}

}  // namespace kolve::services
