// Times of validity of the KOLVE coefficient sets in a directory, and the
// choice of the set that applies at a time.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kolvemap/kolve_sets.h"
#include "port/readkolvecof.h"
#include "base/input_error.h"
#include "support/test_support.h"

namespace kolve {
namespace {

namespace fs = std::filesystem;
using test::ScopedWorkDir;

const std::array<std::string, 4> kCodes = {"foF2", "hmF2", "B0in", "B1in"};

std::string name_of(const std::string& code, const std::string& date, const std::string& hhmm) {
  return "KOLVE_" + code + "_COEFFS_" + date + "_" + hhmm + ".ASC";
}

void write_set(const ScopedWorkDir& wd, const std::string& date, const std::string& hhmm,
               const std::vector<std::string>& codes = {kCodes.begin(), kCodes.end()}) {
  for (const auto& c : codes) wd.write_file(name_of(c, date, hhmm), "x\n");
}

// The message of the InputError that f throws (empty when none is thrown).
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return {};
}

// A directory of sets over two days, one of them incomplete, and names that
// look like coefficient files but are not (wrong case, wrong code, an
// impossible date or time, an extra character, a directory of such a name).
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    write_set(wd_, "20160522", "2345");
    write_set(wd_, "20160523", "1200");
    write_set(wd_, "20160523", "1215");
    write_set(wd_, "20160523", "1230");
    write_set(wd_, "20160523", "1245", {"foF2", "hmF2", "B0in"});
    write_set(wd_, "20160524", "0000", {"hmF2", "B1in", "foF2"});
    fs::create_directory(wd_.path() / name_of("B0in", "20160524", "0000"));
    wd_.write_file("KOLVE_foF2_COEFFS_20160523_1300.asc", "x\n");
    wd_.write_file("KOLVE_fof2_COEFFS_20160523_1300.ASC", "x\n");
    wd_.write_file("KOLVE_B2in_COEFFS_20160523_1300.ASC", "x\n");
    wd_.write_file("KOLVE_foF2_COEFFS_20161323_1300.ASC", "x\n");
    wd_.write_file("KOLVE_foF2_COEFFS_20160523_1260.ASC", "x\n");
    wd_.write_file("KOLVE_foF2_COEFFS_20160523_2400.ASC", "x\n");
    wd_.write_file("KOLVE_foF2_COEFFS_20160523_1300.ASC~", "x\n");
    wd_.write_file("KOLVE_foF2_COEFFS_2016052_1300.ASC", "x\n");
    wd_.write_file("notes.txt", "x\n");
  }
  ScopedWorkDir wd_;
};

TEST_F(Listing, CompleteAndIncompleteSets) {
  const KolveSetListing sets = list_kolve_sets(wd_.path());
  const std::vector<TimeOfValidity> want = {
      {20160522, 2345}, {20160523, 1200}, {20160523, 1215}, {20160523, 1230}};
  EXPECT_EQ(sets.complete, want);
  ASSERT_EQ(sets.incomplete.size(), 2u);
  EXPECT_EQ(sets.incomplete[0].tov, (TimeOfValidity{20160523, 1245}));
  EXPECT_EQ(sets.incomplete[0].missing, std::vector<std::string>{"B1in"});
  // The B0 "file" of this one is a directory.
  EXPECT_EQ(sets.incomplete[1].tov, (TimeOfValidity{20160524, 0}));
  EXPECT_EQ(sets.incomplete[1].missing, std::vector<std::string>{"B0in"});
  // The working directory is the default.
  const KolveSetListing here = list_kolve_sets("");
  EXPECT_EQ(here.complete, want);
}

TEST_F(Listing, LatestSetAtOrBeforeTheTime) {
  const struct {
    TimeOfValidity t, want;
  } cases[] = {
      {{20160523, 1200}, {20160523, 1200}},  // exactly a time of validity
      {{20160523, 1214}, {20160523, 1200}},
      {{20160523, 1215}, {20160523, 1215}},
      {{20160523, 1244}, {20160523, 1230}},
      {{20160523, 1250}, {20160523, 1230}},  // 1245 is incomplete
      {{20160524, 30}, {20160523, 1230}},    // next day, its set incomplete
      {{20160523, 0}, {20160522, 2345}},     // across midnight
      {{20160522, 2345}, {20160522, 2345}},
      {{20170101, 0}, {20160523, 1230}},
  };
  const KolveSetListing sets = list_kolve_sets(wd_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(to_string(c.t));
    EXPECT_EQ(latest_kolve_set(sets, c.t, wd_.path()), c.want);
    EXPECT_EQ(latest_kolve_set(wd_.path(), c.t), c.want);
  }
  const std::string msg = error_of([&] { latest_kolve_set(wd_.path(), {20160522, 2344}); });
  EXPECT_EQ(msg, wd_.path().string() +
                     ": no KOLVE coefficient set at or before 20160522 2344; the earliest is "
                     "20160522 2345");
}

// Directories without a usable set, and paths that are no directory.
TEST(KolveSets, Errors) {
  ScopedWorkDir wd;
  fs::create_directory(wd.path() / "empty");
  fs::create_directory(wd.path() / "partial");
  for (const char* c : {"foF2", "hmF2"})
    std::ofstream(wd.path() / "partial" / name_of(c, "20160523", "1200")) << "x\n";
  std::ofstream(wd.path() / "plain_file") << "x\n";
  const struct {
    std::string dir, message;
  } cases[] = {
      {"empty", "empty: no complete set of the four KOLVE coefficient files"},
      {"partial",
       "partial: no complete set of the four KOLVE coefficient files (1 incomplete, the first "
       "20160523 1200)"},
      {"missing", "missing: no such directory"},
      {"plain_file", "plain_file: not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(error_of([&] { latest_kolve_set(c.dir, {20160523, 1200}); }), c.message);
  }
  try {
    list_kolve_sets("missing");
    ADD_FAILURE() << "no exception";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), "missing");
    EXPECT_EQ(e.record(), 0);
  }
}

// The sample series shipped with the project: five complete sets, the
// first the example's own files again; the set picked for a time is
// readable by the coefficient reader.
TEST(KolveSets, SampleSeries) {
  const fs::path dir = test::data_dir() / "kolve_series";
  const KolveSetListing sets = list_kolve_sets(dir);
  const std::vector<TimeOfValidity> want = {
      {20160523, 1200}, {20160523, 1215}, {20160523, 1230}, {20160523, 1245}, {20160524, 0}};
  EXPECT_EQ(sets.complete, want);
  EXPECT_TRUE(sets.incomplete.empty());
  for (const auto& c : kCodes) {
    const std::string n = name_of(c, "20160523", "1200");
    std::ifstream a(dir / n, std::ios::binary), b(test::data_dir() / n, std::ios::binary);
    const std::string sa((std::istreambuf_iterator<char>(a)), {}),
        sb((std::istreambuf_iterator<char>(b)), {});
    EXPECT_FALSE(sa.empty());
    EXPECT_EQ(sa, sb) << n;
  }
  const TimeOfValidity t = latest_kolve_set(dir, {20160523, 1240});
  EXPECT_EQ(t, (TimeOfValidity{20160523, 1230}));
  const std::string previous = kolve_directory();
  set_kolve_directory(dir.string());
  std::vector<float> a(1064), b(1064);
  EXPECT_TRUE(readkolvecof(0, t.date, t.hhmm, 1064, a));
  EXPECT_TRUE(readkolvecof(0, 20160523, 1200, 1064, b));
  set_kolve_directory(previous);
  EXPECT_NE(a, b) << "each time of validity has a set of its own";
}

}  // namespace
}  // namespace kolve
