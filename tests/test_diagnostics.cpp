// The library's diagnostics as typed events: the value-level routines report
// each kind with its data to the sink of the call (and nothing without one),
// the legacy entry points report to their thread's sink exactly where they
// print, the text sink writes the old records on units 6 and 7, and the
// services' collecting sink turns a point's events into the warnings the
// program always printed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "port/detail/iounit.h"
#include "port/diagnostics.h"
#include "port/field_model.h"
#include "port/frames.h"
#include "port/readkolvecof.h"
#include "port/refield.h"
#include "port/units.h"
#include "services/point_diagnostics.h"
#include "support/cgm_fixtures.h"
#include "support/test_support.h"

namespace kolve {
namespace {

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

// The counts of the three kinds the legacy layer prints on unit 6, in their
// order.
std::vector<long> counts_of(const test::RecordDiagnostics& r) {
  return {r.count(DiagnosticKind::reference_field_year_clamped),
          r.count(DiagnosticKind::frame_year_clamped), r.count(DiagnosticKind::kolve_file_missing)};
}

// Unit 7 of this thread on a string for the lifetime of the object.
class CaptureUnit7 {
 public:
  CaptureUnit7() { rec::set_unit7(&buf_); }
  ~CaptureUnit7() { rec::set_unit7(nullptr); }
  std::string text() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
};

// ---- the legacy entry points: events where they print -------------------------

struct Case {
  const char* what;
  std::function<void()> call;
  std::string text;            // what unit 6 shows after the first call
  std::vector<long> once;      // counts after the first call
  std::vector<long> twice;     // counts after the same call again
};

TEST(PortDiagnostics, ReportedWhereTheMessageIsPrintedAndOnlyThere) {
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
      test::RecordDiagnostics events;
      c.call();
      EXPECT_EQ(cap.text(), c.text);
      EXPECT_EQ(counts_of(events), c.once);
      EXPECT_EQ(events.any(), c.text != "");
      c.call();
      EXPECT_EQ(counts_of(events), c.twice);
    });
  }
}

TEST(PortDiagnostics, AReadKolveFileReportsNothing) {
  in_fresh_thread([] {
    test::ScopedWorkDir dir;
    dir.copy_data();
    test::CaptureUnit6 cap;
    test::RecordDiagnostics events;
    EXPECT_TRUE(read_foF2_file());
    EXPECT_FALSE(events.any());
  });
}

// The year events carry the year asked for, the year used and the
// generation; the legacy text is made from them.
TEST(PortDiagnostics, YearEventsCarryTheirYears) {
  in_fresh_thread([] {
    test::CaptureUnit6 cap;
    test::RecordDiagnostics events;
    reference_field_at(2022);
    recalc(1890, 5, 25, 0, 0);
    ASSERT_EQ(events.list.events.size(), 2u);
    const Diagnostic& r = events.list.events[0];
    EXPECT_EQ(r.kind, DiagnosticKind::reference_field_year_clamped);
    EXPECT_EQ(r.generation, Generation::legacy);
    EXPECT_EQ(r.year_given, 2022);
    EXPECT_EQ(r.year_used, 2015);
    const Diagnostic& f = events.list.events[1];
    EXPECT_EQ(f.kind, DiagnosticKind::frame_year_clamped);
    EXPECT_EQ(f.year_given, 1890);
    EXPECT_EQ(f.year_used, 1900);
  });
}

// A thread's sink sees its own calls only: two threads clamping different
// years at once each find their own events, and a thread that set no sink
// keeps printing.
TEST(PortDiagnostics, EachThreadItsOwnSink) {
  std::vector<Diagnostic> seen[2];
  std::string printed;
  auto worker = [&](int k, int year) {
    test::CaptureUnit6 cap;
    test::RecordDiagnostics events;
    for (int i = 0; i < 50; ++i) recalc(year, 5 + i, 25, 0, 0);
    reference_field_at(year);
    seen[k] = events.list.events;
  };
  std::thread a(worker, 0, 1880);
  std::thread b(worker, 1, 2040);
  in_fresh_thread([&] {
    test::CaptureUnit6 cap;
    reference_field_at(1850);
    printed = cap.text();
  });
  a.join();
  b.join();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(seen[k].size(), 2u);  // the legacy messages once per thread
    EXPECT_EQ(seen[k][0].kind, DiagnosticKind::frame_year_clamped);
    EXPECT_EQ(seen[k][1].kind, DiagnosticKind::reference_field_year_clamped);
    for (const Diagnostic& d : seen[k]) EXPECT_EQ(d.year_given, k == 0 ? 1880 : 2040);
  }
  EXPECT_EQ(printed,
            "\n   IGRF: GIVEN YEAR 1850 IS OUT OF INTERVAL 1900-2015\n"
            "   *** CALCULATIONS WILL BE DONE FOR YEAR = 1900 ***\n\n");
}

// getshc reports the unreadable file with its 13-character name whatever
// the channel; the channel only decides where the text sink writes it.
TEST(PortDiagnostics, UnreadableCoefficientFile) {
  in_fresh_thread([] {
    test::ScopedWorkDir dir;  // no coefficient file
    set_coefficient_directory("");
    for (int konsol : {0, 6, 7}) {
      SCOPED_TRACE(konsol);
      test::CaptureUnit6 out;
      CaptureUnit7 unit7;
      test::RecordDiagnostics events;
      blk::iounit.konsol = konsol;
      int nmax = 0, ier = 0;
      float erad = 0.0f;
      Array1<float, 196> gh;
      getshc("igrf2015.dat", nmax, erad, gh, ier);
      blk::iounit.konsol = 0;
      EXPECT_EQ(ier, 1);
      ASSERT_EQ(events.list.events.size(), 1u);
      EXPECT_EQ(events.list.events[0].kind, DiagnosticKind::coefficient_file_unreadable);
      EXPECT_EQ(events.list.events[0].file, "igrf2015.dat ");
      EXPECT_EQ(out.text(), konsol == 6 ? "Error while reading igrf2015.dat \n" : "");
      EXPECT_EQ(unit7.text(), konsol == 7 ? "Error while reading igrf2015.dat \n" : "");
    }
  });
}

// ---- the value-level routines: events to the sink of the call ----------------

// Each CGM warning with its data, reported to the context's sink; the same
// call without a sink gives the same numbers and writes nothing anywhere.
TEST(ValueDiagnostics, CgmWarningsCarryTheirLatitudes) {
  const CgmModel model(Generation::legacy, 2010);
  struct Cgm {
    const char* what;
    std::function<float(CgmContext&)> call;  // returns a result to compare
    DiagnosticKind kind;
    float latitude, pole_latitude;
    const char* routine;
  };
  const Cgm cases[] = {
      {"corgeo on the CGM equator",
       [](CgmContext& ctx) {
         float sla, slo, dla, dlo, pmi;
         corgeo(ctx, sla, slo, test::kRh300, dla, dlo, 0.05f, 30.0f, pmi);
         return sla;
       },
       DiagnosticKind::cgm_near_equator, 0.05f, 0.0f, "CORGEO"},
      {"corgeo in the equatorial gap",
       [](CgmContext& ctx) {
         float sla, slo, dla, dlo, pmi;
         corgeo(ctx, sla, slo, test::kRh300, dla, dlo, 2.0f, 90.0f, pmi);
         return dla;
       },
       DiagnosticKind::cgm_equatorial_gap, 2.0f, 0.0f, "CORGEO"},
      {"azm_ang, pole north, station south",
       [](CgmContext& ctx) { return azm_ang(ctx, -55.0f, 20.0f, -60.0f, 80.0f, 288.0f); },
       DiagnosticKind::cgm_pole_other_hemisphere, -60.0f, 80.0f, "AZM_ANG"},
      {"mltut, station on -0",
       [](CgmContext& ctx) {
         float ut = -1.0f;
         mltut(ctx, 50.0f, 20.0f, -0.0f, 5.0f, 288.0f, ut);
         return ut;
       },
       DiagnosticKind::cgm_pole_other_hemisphere, -0.0f, 5.0f, "MLTMN"},
  };
  for (const Cgm& c : cases) {
    SCOPED_TRACE(c.what);
    test::CaptureUnit6 out;
    CaptureUnit7 unit7;
    DiagnosticList events;
    CgmContext ctx = model.context();
    ctx.diagnostics = &events;
    const float with_sink = c.call(ctx);
    ASSERT_EQ(events.events.size(), 1u);
    const Diagnostic& d = events.events[0];
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.latitude, c.latitude);
    EXPECT_EQ(std::signbit(d.latitude), std::signbit(c.latitude));
    EXPECT_EQ(d.pole_latitude, c.pole_latitude);
    EXPECT_STREQ(d.routine, c.routine);

    CgmContext silent = model.context();
    const float without = c.call(silent);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(without), std::bit_cast<std::uint32_t>(with_sink));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(unit7.text(), "");
  }
}

TEST(ValueDiagnostics, RiddersZeroStep) {
  const CgmModel model(Generation::legacy, 2010);
  DiagnosticList events;
  CgmContext ctx = model.context();
  ctx.diagnostics = &events;
  float err = 7.0f;
  EXPECT_EQ(dfridr(ctx, cgmgla, 30.0f, 0.0f, err), 0.0f);
  EXPECT_EQ(err, 7.0f);
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].kind, DiagnosticKind::ridders_zero_step);
}

TEST(ValueDiagnostics, MissingKolveFileNamesIt) {
  in_fresh_thread([] {
    test::ScopedWorkDir dir;
    test::CaptureUnit6 out;
    DiagnosticList events;
    std::vector<float> ff(2, 5.0f);
    EXPECT_FALSE(readkolvecof(1, 20160523, 915, 2, ff, &events));
    EXPECT_EQ(ff, (std::vector<float>{5.0f, 5.0f}));
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].kind, DiagnosticKind::kolve_file_missing);
    // The 100-column name as the reader builds it, time with leading zeros.
    std::string want = "KOLVE_hmF2_COEFFS_20160523_0915.ASC";
    want.resize(100, ' ');
    EXPECT_EQ(events.events[0].file, want);
    EXPECT_FALSE(readkolvecof(1, 20160523, 915, 2, ff, nullptr));
    EXPECT_EQ(out.text(), "");
  });
}

// CgmModel passes its sink down through the whole driver.
TEST(ValueDiagnostics, CgmModelReportsToItsSink) {
  const CgmModel model(Generation::igrf14, 2020);
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
  for (int i = 1; i <= 11; ++i)
    for (int j = 1; j <= 4; ++j) dat(i, j) = 0.0f;
  dat(3, 1) = 0.05f;  // CGM latitude on the equator
  dat(4, 1) = 10.0f;
  DiagnosticList events;
  model.geocgm01(-1, 300.0f, dat, pla, plo, &events);
  EXPECT_GE(events.count(DiagnosticKind::cgm_near_equator), 1);
  for (const Diagnostic& d : events.events) EXPECT_EQ(d.kind, DiagnosticKind::cgm_near_equator);
}

// ---- the text sink ---------------------------------------------------------------

// Each kind written by the text sink, against the records the routines have
// always printed (written out here by hand).
TEST(TextSink, WritesTheLegacyRecords) {
  Diagnostic igrf;
  igrf.kind = DiagnosticKind::reference_field_year_clamped;
  igrf.year_given = 2020;
  igrf.year_used = 2015;
  Diagnostic igrf14 = igrf;
  igrf14.generation = Generation::igrf14;
  Diagnostic frame;
  frame.kind = DiagnosticKind::frame_year_clamped;
  frame.year_given = -5;
  frame.year_used = 1900;
  Diagnostic extrapolated;
  extrapolated.kind = DiagnosticKind::field_model_year_extrapolated;
  extrapolated.generation = Generation::igrf14;
  Diagnostic missing;
  missing.kind = DiagnosticKind::kolve_file_missing;
  missing.file = "KOLVE_x.ASC  ";
  Diagnostic equator;
  equator.kind = DiagnosticKind::cgm_near_equator;
  Diagnostic gap;
  gap.kind = DiagnosticKind::cgm_equatorial_gap;
  gap.latitude = -0.15f;
  Diagnostic pole;
  pole.kind = DiagnosticKind::cgm_pole_other_hemisphere;
  pole.pole_latitude = -74.6f;
  pole.latitude = 123.456f;
  pole.routine = "AZM_ANG";
  Diagnostic shc;
  shc.kind = DiagnosticKind::coefficient_file_unreadable;
  shc.file = "dgrf1945.dat ";
  Diagnostic ridders;
  ridders.kind = DiagnosticKind::ridders_zero_step;

  struct Text {
    const Diagnostic* d;
    int konsol;
    const char* unit6;
    const char* unit7;
  };
  const Text cases[] = {
      {&igrf, 0,
       "\n   IGRF: GIVEN YEAR 2020 IS OUT OF INTERVAL 1900-2015\n"
       "   *** CALCULATIONS WILL BE DONE FOR YEAR = 2015 ***\n\n",
       ""},
      {&igrf14, 0, "", ""},
      {&frame, 0,
       "\n RECALC: GIVEN YEAR   -5 IS OUT OF INTERVAL 1900-2010\n"
       "   *** CALCULATIONS WILL BE DONE FOR YEAR = 1900 ***\n\n",
       ""},
      {&extrapolated, 0, "", ""},
      {&missing, 0, "\n\n\n\n The file KOLVE_x.ASC   is not in your directory.\n", ""},
      {&equator, 0, "", "\nWARNING - No calculations within +/-0.1 degree near CGM equator\n"},
      {&gap, 0, "",
       "\nWARNING - Selected CGM_Lat.= -0.15 is too close to geomagnetic\n"
       "          equator where CGM coordinates are not defined\n"},
      {&pole, 0, "",
       "\nWARNING - The CGM pole PLA = -74.60 and station CLAT = 123.46 are not in the same "
       "hemisphere: AZM_ANG is incorrect!\n"},
      {&shc, 0, "", ""},
      {&shc, 6, "Error while reading dgrf1945.dat \n", ""},
      {&shc, 7, "", "Error while reading dgrf1945.dat \n"},
      {&shc, 5, "", ""},
      {&ridders, 6, "h must be nonzero in dfridr\n", ""},
      {&ridders, 7, "", "h must be nonzero in dfridr\n"},
      {&ridders, 1, "", ""},
  };
  for (const Text& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.d->kind) << " konsol "
                                    << c.konsol);
    test::CaptureUnit6 out;
    CaptureUnit7 unit7;
    blk::iounit.konsol = c.konsol;
    text_diagnostics().report(*c.d);
    blk::iounit.konsol = 0;
    EXPECT_EQ(out.text(), c.unit6);
    EXPECT_EQ(unit7.text(), c.unit7);
  }
}

// ---- the services: a point's events become its warnings ---------------------------

// The warning of each CGM event is its unit-7 text with the lines of one
// warning joined by one blank (the leading blanks of a continuation line
// dropped), as the program has always shown them; the other kinds give
// none.
TEST(PointDiagnostics, WarningsAreTheJoinedUnit7Text) {
  std::vector<Diagnostic> all;
  for (float lat : {2.0f, -0.15f, 45.678f}) {
    Diagnostic d;
    d.kind = DiagnosticKind::cgm_equatorial_gap;
    d.latitude = lat;
    all.push_back(d);
    d.kind = DiagnosticKind::cgm_near_equator;
    all.push_back(d);
    d.kind = DiagnosticKind::cgm_pole_other_hemisphere;
    d.pole_latitude = -lat;
    d.routine = lat > 40.0f ? "MLTMN" : "AZM_ANG";
    all.push_back(d);
  }
  for (const Diagnostic& d : all) {
    SCOPED_TRACE(static_cast<int>(d.kind));
    CaptureUnit7 unit7;
    text_diagnostics().report(d);
    // The unit-7 records: an empty one, then the warning's lines.
    std::istringstream lines(unit7.text());
    std::string line, joined;
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    while (std::getline(lines, line)) {
      const auto b = line.find_first_not_of(' ');
      if (!joined.empty()) joined += ' ';
      joined += line.substr(b);
    }
    EXPECT_EQ(services::warning_text(d), joined);
  }
  Diagnostic year;
  year.kind = DiagnosticKind::reference_field_year_clamped;
  Diagnostic missing;
  missing.kind = DiagnosticKind::kolve_file_missing;
  for (const Diagnostic& d : {year, missing}) EXPECT_EQ(services::warning_text(d), "");

  services::PointDiagnostics point;
  point.report(all[0]);
  point.report(year);
  point.report(all[1]);
  std::vector<std::string> warnings{"earlier"};
  point.take_warnings(warnings, 12);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "earlier",
                "line 12: WARNING - Selected CGM_Lat.=  2.00 is too close to geomagnetic equator "
                "where CGM coordinates are not defined",
                "line 12: WARNING - No calculations within +/-0.1 degree near CGM equator"}));
  EXPECT_TRUE(point.events().empty());
  point.report(all[1]);
  warnings.clear();
  point.take_warnings(warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "WARNING - No calculations within +/-0.1 degree near CGM equator"}));
}

// Threads evaluating with sinks of their own see only their own events,
// whatever the other threads report at the same time.
TEST(PointDiagnostics, ThreadsWithTheirOwnSinks) {
  const CgmModel model(Generation::igrf14, 2020);
  auto run = [&](float cla, std::vector<Diagnostic>& out) {
    services::PointDiagnostics sink;
    for (int i = 0; i < 20; ++i) {
      CgmContext ctx = model.context();
      ctx.diagnostics = &sink;
      float sla, slo, dla, dlo, pmi;
      corgeo(ctx, sla, slo, test::kRh300, dla, dlo, cla, 10.0f * static_cast<float>(i), pmi);
    }
    out = sink.events();
  };
  std::vector<Diagnostic> near, far;
  std::thread a([&] { run(0.02f, near); });
  std::thread b([&] { run(60.0f, far); });
  a.join();
  b.join();
  EXPECT_EQ(near.size(), 20u);
  for (const Diagnostic& d : near) {
    EXPECT_EQ(d.kind, DiagnosticKind::cgm_near_equator);
    EXPECT_EQ(d.latitude, 0.02f);
  }
  EXPECT_TRUE(far.empty());
}

}  // namespace
}  // namespace kolve
