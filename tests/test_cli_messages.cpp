// The kolve program's messages name the cause in the user's own terms: the
// option or subcommand meant by a misspelling, the system's reason for an
// input file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using kolve::test::RunResult;

RunResult kolve_run(const std::string& args, const std::filesystem::path& dir) {
  std::string cmd = "'";
  cmd += (kolve::test::binary_dir() / "src/cli/kolve").string();
  cmd += "' ";
  cmd += args;
  return kolve::test::run_command(cmd, dir);
}

TEST(CliMessages, NamesTheCause) {
  kolve::test::ScopedWorkDir dir;
  std::filesystem::create_directory(dir.path() / "adir");
  const struct {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"field --heigth 3", 2,
       "kolve: error: unknown option --heigth for kolve field: did you mean --height? (see kolve "
       "field --help)"},
      {"dip --height 300 --yaer 2020", 2,
       "kolve: error: unknown option --yaer for kolve dip: did you mean --year? (see kolve dip "
       "--help)"},
      {"field --lta 3", 2,
       "kolve: error: unknown option --lta for kolve field: did you mean --lat? (see kolve field "
       "--help)"},
      {"field --formt csv", 2,
       "kolve: error: unknown option --formt for kolve field: did you mean --format? (see kolve "
       "field --help)"},
      // Too far from every option: no guess.
      {"field --xyz 3", 2, "kolve: error: unknown option --xyz for kolve field (see kolve field --help)"},
      // --data is not an option of cgm, so it is not offered there.
      {"field --datta x", 2,
       "kolve: error: unknown option --datta for kolve field: did you mean --data? (see kolve field "
       "--help)"},
      {"cgm --datta x", 2, "kolve: error: unknown option --datta for kolve cgm (see kolve cgm --help)"},
      {"feild", 2, "kolve: error: unknown subcommand 'feild': did you mean field? (try kolve --help)"},
      {"lshel", 2, "kolve: error: unknown subcommand 'lshel': did you mean lshell? (try kolve --help)"},
      {"frobnicate", 2, "kolve: error: unknown subcommand 'frobnicate' (try kolve --help)"},
      // An odd name is quoted by the rule for every token: escaped, short.
      {"\"$(printf 'fi\\033eld')\"", 2, "kolve: error: unknown subcommand 'fi\\x1beld': did you mean field? (try kolve --help)"},
      {"field --input nonexistent.csv", 1,
       "kolve: error: cannot open input file 'nonexistent.csv': No such file or directory"},
      {"field --input adir", 1, "kolve: error: cannot open input file 'adir': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = kolve_run(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kolve::test::lines_of(r.err), std::vector<std::string>{c.message});
  }
}

}  // namespace
