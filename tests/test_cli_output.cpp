// The kolve program's results must reach standard output: a full device, a
// closed standard output or a pipe whose reader is gone (with SIGPIPE
// ignored, as many job runners do) is a failed run with one line naming the
// output and the system's reason, never a success with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using kolve::test::lines_of;
using kolve::test::RunResult;

std::string kolve_bin() {
  std::string q = "'";
  q += (kolve::test::binary_dir() / "src/cli/kolve").string();
  q += "'";
  return q;
}

struct Sink {
  const char* what;
  const char* before;    // shell text before the program
  const char* redirect;  // after it
  const char* reason;    // strerror of the failed write
};
const Sink kSinks[] = {
    {"a full device", "", " > /dev/full", "No space left on device"},
    {"standard output closed", "", " >&-", "Bad file descriptor"},
    // The fifo's only reader opens it and goes away before the program
    // starts, so its first write fails with EPIPE.
    {"a pipe without reader", "mkfifo p; (exec 0<p) & exec 4>p; wait; trap '' PIPE; ", " >&4",
     "Broken pipe"},
};

TEST(CliOutput, FailedWritesFailTheRun) {
  std::string data = "'";
  data += kolve::test::data_dir().string();
  data += "'";
  struct Case {
    const char* what;
    std::string args;
    std::string input;  // batch lines
  };
  const std::vector<Case> cases = {
      {"series", "series --dir " + data + " --lat -11.95 --lon 283.13 --date 20160523 --time 1200", ""},
      {"series batch", "series --dir " + data + " --date 20160523 --time 1200 --hour 3 --batch",
       "-11.95 283.13\n"},
      {"dip", "dip --lat 40 --lon -105 --height 0 --year 2026", ""},
      {"field batch", "field --batch", "50 10 0 2026\n51 11 0 2026\n"},
      {"field batch of one thread", "field --batch --threads 1", "50 10 0 2026\n"},
      {"lshell", "lshell --lat 50 --lon 10 --height 300 --year 2016", ""},
      {"cgm", "cgm --lat 45 --lon 30 --height 300 --year 2010", ""},
      {"cgm batch", "cgm --batch --coordinates-only", "45 30 300 2010\n"},
      {"refield batch", "refield --batch", "2020 3 1.5 60 20\n"},
      {"sun", "sun --year 2020 --doy 100 --hour 12", ""},
      {"dipole", "dipole --year 2020", ""},
      {"geodip batch", "geodip --batch --format json", "45 30 2010\n"},
      {"help", "--help", ""},
      {"subcommand help", "field --help", ""},
      {"version", "--version", ""},
  };
  kolve::test::ScopedWorkDir dir;
  for (const Case& c : cases) {
    for (const Sink& s : kSinks) {
      SCOPED_TRACE(std::string(c.what) + ", " + s.what);
      std::filesystem::remove(dir.path() / "p");
      // In a group of its own, so that the redirection of the program's
      // output is not replaced by the one that collects what it prints.
      const RunResult r = kolve::test::run_command(
          std::string("{ ") + s.before + kolve_bin() + " " + c.args + s.redirect + "; }", dir.path(),
          c.input);
      EXPECT_EQ(r.status, 1) << r.err;
      const std::vector<std::string> err = lines_of(r.err);
      ASSERT_EQ(err.size(), 1u) << r.err;
      EXPECT_EQ(err[0], std::string("kolve: error: cannot write the results to standard output: ") +
                            s.reason);
    }
  }
}

// A large batch into a full device stops at once instead of computing every
// point for nothing: its input is an endless stream that only a stopped
// batch leaves behind.
TEST(CliOutput, BatchStopsAtTheFirstFailedWrite) {
  kolve::test::ScopedWorkDir dir;
  const RunResult r = kolve::test::run_command(
      "{ yes '50 10 0 2026' | " + kolve_bin() + " field --batch > /dev/full; }", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.err),
            std::vector<std::string>{
                "kolve: error: cannot write the results to standard output: No space left on device"});
}

}  // namespace
