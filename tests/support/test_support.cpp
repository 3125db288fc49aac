/*
 * Gives tests an isolated place to run and a way to catch what code prints or reports.
 * ScopedWorkDir switches the working directory of the whole process, so objects that overlap in
 * time must end in reverse order of creation. The capture and recording classes install themselves
 * on construction and pass null on destruction, without remembering an earlier sink. run_command
 * exchanges text with a child process through temporary files.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "port/diagnostics.h"
#include "port/units.h"

namespace fs = std::filesystem;

namespace kolve::test {

fs::path data_dir() { return fs::path(KOLVE_DATA_DIR); }
fs::path binary_dir() { return fs::path(KOLVE_BINARY_DIR); }

ScopedWorkDir::ScopedWorkDir() {
  previous_ = fs::current_path();
  // mkdtemp overwrites the six X characters in place, so the template must be a writable string,
  // and dir_ is taken from it only afterwards.
  std::string tmpl = (fs::temp_directory_path() / "kolve_test_XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  fs::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
  // The error codes keep a failed cleanup from throwing out of the destructor; the old directory
  // is restored before the temporary one is removed.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(dir_, ec);
}

void ScopedWorkDir::copy_data() {
  for (const auto& e : fs::directory_iterator(data_dir())) {
    if (e.is_regular_file()) fs::copy_file(e.path(), dir_ / e.path().filename());
  }
}

void ScopedWorkDir::copy_data(const std::vector<std::string>& names) {
  for (const auto& n : names) fs::copy_file(data_dir() / n, dir_ / n);
}

void ScopedWorkDir::write_file(const std::string& name, const std::string& content) const {
  std::ofstream f(dir_ / name, std::ios::binary);
  f << content;
}

std::string ScopedWorkDir::read_file(const std::string& name) const {
  std::ifstream f(dir_ / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ScopedWorkDir::exists(const std::string& name) const { return fs::exists(dir_ / name); }

CaptureUnit6::CaptureUnit6() { kolve::rec::set_unit6(&buf_); }
CaptureUnit6::~CaptureUnit6() { kolve::rec::set_unit6(nullptr); }

RecordDiagnostics::RecordDiagnostics() { kolve::set_thread_diagnostics(this); }
RecordDiagnostics::~RecordDiagnostics() { kolve::set_thread_diagnostics(nullptr); }
void RecordDiagnostics::report(const kolve::Diagnostic& d) {
  list.report(d);
  kolve::text_diagnostics().report(d);
}

namespace {
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

RunResult run_command(const std::string& command, const fs::path& dir, const std::string& input) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path base = fs::temp_directory_path() / ("kolve_run_" + std::to_string(rng()));
  fs::path in = base.string() + ".in", out = base.string() + ".out", err = base.string() + ".err";
  {
    // The inner scope closes the stream, flushing the input to disk before the shell opens it.
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  std::string cmd = "cd '" + dir.string() + "' && " + command + " <'" + in.string() + "' >'" +
                    out.string() + "' 2>'" + err.string() + "'";
  int rc = std::system(cmd.c_str());
  RunResult r;
  // WEXITSTATUS is meaningful only after a normal exit, so a failed launch or a signal gives -1.
  r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::error_code ec;
  fs::remove(in, ec);
  fs::remove(out, ec);
  fs::remove(err, ec);
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Keeps an unterminated last line: "a\n\nb" gives "a", "", "b", while "a\n" gives just "a".
  if (!cur.empty()) v.push_back(cur);
  return v;
}

}  // namespace kolve::test
