// The cache directory of the fast CGM tables: a miss builds and writes, a
// hit reads the same tables, a damaged, cut or foreign file is built again
// with one warning, two processes building at once both end right, and a
// directory that cannot be written leaves the tables in memory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgmtables/table_cache.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using cgmtables::CachedTables;
using cgmtables::load_or_build;
using cgmtables::TableGrid;
namespace fs = std::filesystem;

const CgmModel& model() {
  static const CgmModel m(Generation::igrf14, 2026);
  return m;
}

// A tiny grid: the cache does not care how fine the tables are.
TableGrid tiny() {
  TableGrid g;
  g.lat_step = 30.0;
  g.lon_step = 30.0;
  g.heights = {0.0f, 1000.0f};
  return g;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

TEST(CgmTableCache, MissWritesHitReadsTheSameTables) {
  test::ScopedWorkDir wd;
  const std::string dir = (wd.path() / "a" / "b").string();  // made on the way
  const CachedTables first = load_or_build(model(), tiny(), dir, 2);
  EXPECT_FALSE(first.loaded);
  EXPECT_TRUE(first.warnings.empty());
  ASSERT_TRUE(fs::exists(first.path));
  EXPECT_EQ(fs::path(first.path).filename(), cgmtables::table_file_name(model(), tiny()));
  const CachedTables again = load_or_build(model(), tiny(), dir, 2);
  EXPECT_TRUE(again.loaded);
  EXPECT_TRUE(again.warnings.empty());
  EXPECT_EQ(again.tables.to_bytes(), first.tables.to_bytes());
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(CgmTableCache, BuildTellsItsProgressAndALoadDoesNot) {
  test::ScopedWorkDir wd;
  struct Call {
    std::size_t done, total;
  };
  std::vector<Call> calls;
  std::atomic<int> inside{0};
  bool overlapped = false;
  const cgmtables::BuildProgress told = [&](std::size_t done, std::size_t total) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    calls.push_back({done, total});
    inside.fetch_sub(1);
  };
  const CachedTables built = load_or_build(model(), tiny(), wd.path().string(), 4, told);
  ASSERT_FALSE(built.loaded);
  ASSERT_FALSE(calls.empty());
  EXPECT_FALSE(overlapped);
  // The pieces of work: a row of nodes per table, height and latitude (poles
  // too), and the band's meridians at every height.
  const std::size_t pieces = 2u * 2u * 7u + 2u * 12u;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].total, pieces);
    EXPECT_LE(calls[k].done, pieces);
    if (k > 0) {
      EXPECT_GE(calls[k].done, calls[k - 1].done);
    }
  }
  EXPECT_EQ(calls.back().done, pieces);
  calls.clear();
  const CachedTables again = load_or_build(model(), tiny(), wd.path().string(), 4, told);
  EXPECT_TRUE(again.loaded);
  EXPECT_TRUE(calls.empty());
}

TEST(CgmTableCache, KeyedByGenerationYearGridAndField) {
  const CgmModel other_year(Generation::igrf14, 2025), legacy(Generation::legacy, 2026);
  TableGrid finer = tiny();
  finer.heights = {0.0f, 500.0f, 1000.0f};
  const std::string base = cgmtables::table_file_name(model(), tiny());
  EXPECT_NE(cgmtables::table_file_name(other_year, tiny()), base);
  EXPECT_NE(cgmtables::table_file_name(legacy, tiny()), base);
  EXPECT_NE(cgmtables::table_file_name(model(), finer), base);
  EXPECT_NE(cgmtables::field_checksum(other_year), cgmtables::field_checksum(model()));
  // The same model made again has the same key.
  EXPECT_EQ(cgmtables::table_file_name(CgmModel(Generation::igrf14, 2026), tiny()), base);
}

// Damage of each kind is found before anything is read as numbers: one
// warning, tables built again equal to the first, the file repaired.
TEST(CgmTableCache, DamagedFilesAreBuiltAgainWithOneWarning) {
  test::ScopedWorkDir wd;
  const std::string dir = wd.path().string();
  const CachedTables good = load_or_build(model(), tiny(), dir, 2);
  const std::string content = slurp(good.path);
  const struct {
    const char* what;
    std::string bytes;
  } damage[] = {
      {"one byte changed", [&] {
         std::string s = content;
         s[s.size() / 2] ^= 0x10;
         return s;
       }()},
      {"cut short", content.substr(0, content.size() - 100)},
      {"empty", ""},
      {"foreign", "P6\n# not a table at all\n" + std::string(500, 'x')},
      {"longer", content + "tail"},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.what);
    spit(good.path, d.bytes);
    const CachedTables r = load_or_build(model(), tiny(), dir, 2);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings.empty() ? std::string::npos : r.warnings[0].find("damaged"),
              std::string::npos);
    EXPECT_EQ(r.tables.to_bytes(), good.tables.to_bytes());
    EXPECT_EQ(slurp(good.path), content);  // repaired
  }
}

// The file's checksum runs over 64-bit words in four lanes, the bytes after
// the last whole block of 32 on their own: damage in that tail, in any lane
// of a block, and the patterns a plain multiply-xor of words or an
// order-blind joining of the lanes would miss (the top bit flipped in two
// words of a lane, words swapped within a lane or between lanes, bytes
// shifted by one) are all seen by the checksum itself.
TEST(CgmTableCache, ChecksumSeesDamageInTheTailAndAcrossLanes) {
  const cgmtables::CgmTables tables = cgmtables::CgmTables::build(model(), tiny(), 2);
  const std::string content = cgmtables::table_file_bytes(model(), tiny(), tables);
  const std::size_t summed = content.size() - 8;  // the checksum's own 8 bytes end the file
  const std::size_t tail = summed % 32;
  ASSERT_GT(tail, 0u) << "the tiny grid's file ends in a whole block: no tail to damage";
  const std::size_t w0 = 64, w1 = 96;  // word 0 of blocks 2 and 3: one lane, past the header
  ASSERT_NE(content.substr(w0, 8), content.substr(w1, 8));
  ASSERT_NE(content.substr(w0, 8), content.substr(w0 + 8, 8));
  const auto flipped = [&](std::vector<std::size_t> at, unsigned char bit) {
    std::string s = content;
    for (std::size_t i : at) s[i] = char(s[i] ^ bit);
    return s;
  };
  const auto swapped = [&](std::size_t a, std::size_t b) {
    std::string s = content;
    for (std::size_t k = 0; k < 8; ++k) std::swap(s[a + k], s[b + k]);
    return s;
  };
  struct Damage {
    std::string what;
    std::string bytes;
  };
  std::vector<Damage> damage = {
      {"top bit of two words of one lane", flipped({w0 + 7, w1 + 7}, 0x80)},
      {"the same low bit of two words of one lane", flipped({w0, w1}, 0x01)},
      {"two words of one lane swapped", swapped(w0, w1)},
      {"two neighbouring words swapped", swapped(w0, w0 + 8)},
      {"a byte taken out, one put at the end",
       content.substr(0, w0) + content.substr(w0 + 1, summed - w0 - 1) + 'x' +
           content.substr(summed)},
  };
  // Every byte of the tail and of the whole block before it, one at a time.
  for (std::size_t i = summed - tail - 32; i < summed; ++i)
    damage.push_back({"byte " + std::to_string(i) + " of " + std::to_string(summed), flipped({i}, 0x04)});
  for (const Damage& d : damage) {
    SCOPED_TRACE(d.what);
    ASSERT_EQ(d.bytes.size(), content.size());
    try {
      (void)cgmtables::tables_of_file_bytes(model(), tiny(), d.bytes);
      ADD_FAILURE() << "damage not seen";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos) << e.what();
    }
  }
  // And the content itself passes.
  EXPECT_EQ(cgmtables::tables_of_file_bytes(model(), tiny(), content).to_bytes(), tables.to_bytes());
}

// Two processes building the same tables into one directory at the same
// moment: each gets the right tables, and the file left is whole.
TEST(CgmTableCache, ConcurrentBuildersBothGetTheRightTables) {
  test::ScopedWorkDir wd;
  const std::string dir = (wd.path() / "shared").string();
  const std::string expected = cgmtables::CgmTables::build(model(), tiny(), 1).to_bytes();
  pid_t kids[2];
  for (pid_t& k : kids) {
    k = fork();
    ASSERT_GE(k, 0);
    if (k == 0) {
      const CachedTables r = load_or_build(model(), tiny(), dir, 2);
      _exit(r.tables.to_bytes() == expected && r.warnings.empty() ? 0 : 1);
    }
  }
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(k, &status, 0), k);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const CachedTables r = load_or_build(model(), tiny(), dir, 1);
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.tables.to_bytes(), expected);
}

// A directory that cannot be made (a file stands in its path): one warning,
// the tables in memory.  No directory at all: tables without a file.
TEST(CgmTableCache, UnwritableDirectoryKeepsTheTablesInMemory) {
  test::ScopedWorkDir wd;
  wd.write_file("plain", "a file, not a directory\n");
  const CachedTables r = load_or_build(model(), tiny(), (wd.path() / "plain" / "kolve").string(), 1);
  EXPECT_FALSE(r.loaded);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("kept in memory"), std::string::npos);
  EXPECT_TRUE(r.path.empty());
  const std::string expected = cgmtables::CgmTables::build(model(), tiny(), 1).to_bytes();
  EXPECT_EQ(r.tables.to_bytes(), expected);
  const CachedTables none = load_or_build(model(), tiny(), "", 1);
  EXPECT_TRUE(none.warnings.empty());
  EXPECT_EQ(none.tables.to_bytes(), expected);
}

TEST(CgmTableCache, DirectoryFromOptionThenEnvironment) {
  setenv("KOLVE_CACHE", "/k", 1);
  setenv("XDG_CACHE_HOME", "/x", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(cgmtables::cache_directory("/given"), "/given");
  EXPECT_EQ(cgmtables::cache_directory(""), "/k");
  setenv("KOLVE_CACHE", "", 1);  // empty counts as unset
  EXPECT_EQ(cgmtables::cache_directory(""), "/x/kolve");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(cgmtables::cache_directory(""), "/h/.cache/kolve");
  unsetenv("HOME");
  unsetenv("KOLVE_CACHE");
  EXPECT_EQ(cgmtables::cache_directory(""), "");
}

}  // namespace
}  // namespace kolve
