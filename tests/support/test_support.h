// Helpers shared by the tests.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/diagnostics.h"

namespace kolve::test {

// The project's data directory (field-model files, sample KOLVE files).
std::filesystem::path data_dir();
// The build tree (programs live below it).
std::filesystem::path binary_dir();

// A fresh temporary directory made the working directory for the lifetime
// of the object; the previous working directory is restored and the
// directory removed afterwards.  copy_data() copies the files of data/ into
// it (all, or those named).
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  void copy_data();
  void copy_data(const std::vector<std::string>& names);
  // Writes a file of the given content into the directory.
  void write_file(const std::string& name, const std::string& content) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// Points unit 6 of this thread at a string buffer for the lifetime of the
// object.
class CaptureUnit6 {
 public:
  CaptureUnit6();
  ~CaptureUnit6();
  std::string text() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
};

// Records the events that the legacy entry points of this thread report
// (port/diagnostics.h) for the lifetime of the object, and hands each on to
// the text sink, so that what they print stays as it is.
class RecordDiagnostics final : public kolve::DiagnosticSink {
 public:
  RecordDiagnostics();
  ~RecordDiagnostics();
  RecordDiagnostics(const RecordDiagnostics&) = delete;
  RecordDiagnostics& operator=(const RecordDiagnostics&) = delete;
  void report(const kolve::Diagnostic& d) override;

  long count(kolve::DiagnosticKind k) const { return list.count(k); }
  bool any() const { return !list.events.empty(); }
  void clear() { list.events.clear(); }

  kolve::DiagnosticList list;
};

// Result of running a program.
struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs a command line through /bin/sh in directory dir, with the given text
// on standard input, collecting standard output and standard error.
RunResult run_command(const std::string& command, const std::filesystem::path& dir,
                      const std::string& input = "");

// Splits text into lines (without line ends).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace kolve::test
