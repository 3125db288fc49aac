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
      {"dip --yaer 2020", 2,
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
      // dip has no default height, and says which one is usual.
      {"dip --lat 1 --lon 2 --year 2016.6", 2,
       "kolve: error: kolve dip needs --height X (300 km is the usual height of the ionosphere's "
       "modified dip, 0 the Earth's surface)"},
      // A year a float cannot hold is named as typed, not as its float
      // (20261224); one it holds is named as it is.
      {"field --lat 1 --lon 2 --height 0 --year 20261225", 1,
       "kolve: error: year '20261225' is outside 1900 to 2035 of the igrf14 main field (its "
       "coefficients cover 1900 to 2030)"},
      {"dipole --year 20261225", 1,
       "kolve: error: year '20261225' is outside 1900 to 2035 of the igrf14 dipole coefficients (its "
       "coefficients cover 1900 to 2030)"},
      {"field --lat 1 --lon 2 --height 0 --year 1899.99", 1,
       "kolve: error: year 1899.98999 is outside 1900 to 2035 of the igrf14 main field (its "
       "coefficients cover 1900 to 2030)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = kolve_run(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kolve::test::lines_of(r.err), std::vector<std::string>{c.message});
  }
}

// A file the data directory lacks names the environment variable the
// directory came from; a directory given by --data is the user's own.
TEST(CliMessages, NamesKolveDataAsTheDirectorysOrigin) {
  kolve::test::ScopedWorkDir dir;
  std::string bin = "'";
  bin += (kolve::test::binary_dir() / "src/cli/kolve").string();
  bin += "' ";
  const std::string point = "field --lat 1 --lon 2 --height 0 --year 2020";
  const RunResult env = kolve::test::run_command("KOLVE_DATA=/nonexistent " + bin + point, dir.path());
  EXPECT_EQ(env.status, 1);
  EXPECT_EQ(kolve::test::lines_of(env.err),
            std::vector<std::string>{"kolve: error: /nonexistent/g14_2020.dat: cannot open the file (the "
                                     "field-model directory '/nonexistent' is from the environment "
                                     "variable KOLVE_DATA)"});
  const RunResult batch = kolve::test::run_command("KOLVE_DATA=/nonexistent " + bin + "field --batch --format csv",
                                                   dir.path(), "1 2 0 2020\n");
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.err.find("is from the environment variable KOLVE_DATA"), std::string::npos) << batch.err;
  const RunResult given = kolve::test::run_command(bin + point + " --data " + dir.path().string(), dir.path());
  EXPECT_EQ(given.status, 1);
  EXPECT_EQ(given.err.find("KOLVE_DATA"), std::string::npos) << given.err;
}

}  // namespace
