// The notice record: the library raises a notice of a kind exactly where it
// prints that message on unit 6 (the printed text unchanged), per thread,
// and a caller reads and clears it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kolvemap/readkolvecof.h"
#include "port/frames.h"
#include "port/refield.h"
#include "records/notices.h"
#include "support/test_support.h"

namespace kolve {
namespace {

using rec::Notice;

template <class Fn>
void in_fresh_thread(Fn fn) {
  std::thread th(fn);
  th.join();
}

void reference_field_at(int year) {
  float br, bt, bf;
  igrf(year, 10, 1.0f, 1.0f, 1.0f, br, bt, bf);
}

bool read_foF2_file() {
  std::vector<float> ff(4);
  return readkolvecof(0, 20160523, 1200, 1, ff);
}

// The counts of the three kinds, in their order.
std::vector<long> counts_of(const rec::NoticeCounts& n) {
  return {n.of(Notice::reference_field_year), n.of(Notice::frame_year),
          n.of(Notice::kolve_file_missing)};
}

struct Case {
  const char* what;
  std::function<void()> call;
  std::string text;            // what unit 6 shows after the first call
  std::vector<long> once;      // counts after the first call
  std::vector<long> twice;     // counts after the same call again
};

TEST(Notices, RaisedWhereTheMessageIsPrintedAndOnlyThere) {
  const std::string missing = "\n\n\n\n The file " + kolve_file_name(0, 20160523, 1200) +
                              " is not in your directory.\n";
  const Case cases[] = {
      {"reference field, year before its coefficients", [] { reference_field_at(1899); },
       "\n   IGRF: GIVEN YEAR 1899 IS OUT OF INTERVAL 1900-2015\n"
       "   *** CALCULATIONS WILL BE DONE FOR YEAR = 1900 ***\n\n",
       {1, 0, 0}, {1, 0, 0}},  // the message is printed once per thread
      {"reference field, year inside", [] { reference_field_at(2000); }, "", {0, 0, 0}, {0, 0, 0}},
      {"frame set-up, year after its coefficients", [] { recalc(2016, 5, 25, 0, 0); },
       "\n RECALC: GIVEN YEAR 2016 IS OUT OF INTERVAL 1900-2010\n"
       "   *** CALCULATIONS WILL BE DONE FOR YEAR = 2015 ***\n\n",
       {0, 1, 0}, {0, 1, 0}},
      {"frame set-up, year inside", [] { recalc(1977, 1, 25, 0, 0); }, "", {0, 0, 0}, {0, 0, 0}},
      {"KOLVE file missing", [] { EXPECT_FALSE(read_foF2_file()); }, missing,
       {0, 0, 1}, {0, 0, 2}},  // every missing file is reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in_fresh_thread([&] {
      test::ScopedWorkDir dir;  // empty: no KOLVE file
      test::CaptureUnit6 cap;
      c.call();
      EXPECT_EQ(cap.text(), c.text);
      EXPECT_EQ(counts_of(rec::notices()), c.once);
      EXPECT_EQ(rec::notices().any(), c.text != "");
      c.call();
      EXPECT_EQ(counts_of(rec::notices()), c.twice);
    });
  }
}

TEST(Notices, AReadKolveFileRaisesNothing) {
  in_fresh_thread([] {
    test::ScopedWorkDir dir;
    dir.copy_data();
    test::CaptureUnit6 cap;
    EXPECT_TRUE(read_foF2_file());
    EXPECT_FALSE(rec::notices().any());
  });
}

TEST(Notices, TakeReturnsTheCountsAndClears) {
  in_fresh_thread([] {
    rec::raise_notice(Notice::frame_year);
    rec::raise_notice(Notice::kolve_file_missing);
    rec::raise_notice(Notice::kolve_file_missing);
    EXPECT_EQ(counts_of(rec::take_notices()), (std::vector<long>{0, 1, 2}));
    EXPECT_FALSE(rec::notices().any());
    EXPECT_EQ(counts_of(rec::take_notices()), (std::vector<long>{0, 0, 0}));

    rec::raise_notice(Notice::reference_field_year);
    EXPECT_TRUE(rec::notices().any());
    rec::clear_notices();
    EXPECT_EQ(counts_of(rec::notices()), (std::vector<long>{0, 0, 0}));
  });
}

// Each thread sees the notices of its own calls only, as a batch evaluated
// in parallel needs.
TEST(Notices, KeptPerThread) {
  in_fresh_thread([] {
    rec::raise_notice(Notice::frame_year);
    std::vector<long> other;
    std::thread th([&] {
      test::CaptureUnit6 cap;
      reference_field_at(2020);
      other = counts_of(rec::notices());
    });
    th.join();
    EXPECT_EQ(other, (std::vector<long>{1, 0, 0}));
    EXPECT_EQ(counts_of(rec::notices()), (std::vector<long>{0, 1, 0}));
  });
}

}  // namespace
}  // namespace kolve
