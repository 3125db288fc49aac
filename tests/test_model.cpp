// FieldModel and FieldModelCache: the model value against the legacy entry
// points on the thread's blocks (bit for bit), against the field of a pure
// dipole, its errors, and one cache shared by threads that evaluate
// different generations and years at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lshell_reference.h"
#include "mainfield/model.h"
#include "port/detail/blocks.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"
#include "port/generation.h"
#include "port/lshell.h"
#include "base/input_error.h"
#include "support/test_support.h"

namespace {

using kolve::FieldModel;
using kolve::FieldModelCache;
using kolve::Generation;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

std::string data() { return kolve::test::data_dir().string(); }

struct Year {
  Generation gen;
  float year;
  bool extrapolated;  // after the secular-variation span of igrf14
};

// Interpolated, extrapolated with the secular variation, before the first
// epoch and (igrf14) past the end of the secular variation.
const Year kYears[] = {
    {Generation::legacy, 1965.3f, false}, {Generation::legacy, 2016.6f, false},
    {Generation::legacy, 2027.5f, false}, {Generation::legacy, 1938.0f, false},
    {Generation::igrf14, 1900.0f, false}, {Generation::igrf14, 1987.25f, false},
    {Generation::igrf14, 2026.9f, false}, {Generation::igrf14, 2032.5f, true},
};

struct Place {
  float lat, lon, height;
};

std::vector<Place> places() {
  std::vector<Place> v;
  for (float lat : {-90.0f, -77.8f, -11.95f, 0.0f, 33.3f, 60.0f, 89.5f})
    for (float lon : {-75.0f, 0.0f, 166.7f, 283.13f})
      for (float h : {0.0f, 300.0f, 2000.0f}) v.push_back({lat, lon, h});
  return v;
}

// The legacy preparation of a generation and year on this thread's blocks.
// Returns feldcof's dipole moment; *notice tells whether it reported the
// event of a year past the secular variation.
float prepare_port(Generation gen, float year, bool* notice = nullptr) {
  kolve::set_generation(gen);
  kolve::set_coefficient_directory(data());
  kolve::test::RecordDiagnostics events;
  kolve::initize();
  float dimo = 0.0f;
  kolve::feldcof(year, dimo);
  if (notice != nullptr)
    *notice = events.count(kolve::DiagnosticKind::field_model_year_extrapolated) > 0;
  return dimo;
}

class Port : public ::testing::Test {
 protected:
  void TearDown() override {
    kolve::set_generation(Generation::legacy);
    kolve::set_coefficient_directory("");
  }
};

// ---- the value against the legacy entry points -----------------------------------

TEST_F(Port, PreparedSetAndPropertiesAreThoseOfFeldcof) {
  for (const Year& y : kYears) {
    SCOPED_TRACE(std::string(kolve::generation_name(y.gen)) + " " + std::to_string(y.year));
    const auto m = FieldModel::create(y.gen, data(), y.year);
    bool notice = false;
    const float dimo = prepare_port(y.gen, y.year, &notice);
    const kolve::PreparedField& p = m->prepared();
    EXPECT_EQ(bits(p.igrf1.umr), bits(kolve::blk::igrf1.umr));
    EXPECT_EQ(bits(p.igrf1.era), bits(kolve::blk::igrf1.era));
    EXPECT_EQ(bits(p.igrf1.aquad), bits(kolve::blk::igrf1.aquad));
    EXPECT_EQ(bits(p.igrf1.bquad), bits(kolve::blk::igrf1.bquad));
    EXPECT_EQ(p.model.nmax, kolve::blk::model.nmax);
    EXPECT_EQ(bits(p.model.time), bits(kolve::blk::model.time));
    EXPECT_EQ(p.model.name, kolve::blk::model.name);
    for (int i = 1; i <= 196; ++i)
      ASSERT_EQ(bits(p.model.g(i)), bits(kolve::blk::model.g(i))) << "g(" << i << ")";
    EXPECT_EQ(bits(p.dipol.ghi1), bits(kolve::blk::dipol.ghi1));
    EXPECT_EQ(bits(p.dipol.ghi2), bits(kolve::blk::dipol.ghi2));
    EXPECT_EQ(bits(p.dipol.ghi3), bits(kolve::blk::dipol.ghi3));

    EXPECT_EQ(m->generation(), y.gen);
    EXPECT_EQ(bits(m->year()), bits(y.year));
    EXPECT_EQ(m->directory(), data());
    EXPECT_EQ(m->degree(), kolve::blk::model.nmax);
    EXPECT_EQ(bits(m->dipole_moment()), bits(dimo));
    // The flag says what the notice said, and the flag of the table.
    EXPECT_EQ(m->extrapolated(), notice);
    EXPECT_EQ(m->extrapolated(), y.extrapolated);
  }
}

TEST_F(Port, FieldAndDipAnglesAreThoseOfFeldgAndIgrfDip) {
  const std::vector<Place> pts = places();
  for (const Year& y : kYears) {
    SCOPED_TRACE(std::string(kolve::generation_name(y.gen)) + " " + std::to_string(y.year));
    const auto m = FieldModel::create(y.gen, data(), y.year);
    prepare_port(y.gen, y.year);
    for (const Place& q : pts) {
      SCOPED_TRACE(std::to_string(q.lat) + " " + std::to_string(q.lon) + " " +
                   std::to_string(q.height));
      float bn, be, bd, babs;
      kolve::feldg(q.lat, q.lon, q.height, bn, be, bd, babs);
      const kolve::FieldComponents b = m->field(q.lat, q.lon, q.height);
      ASSERT_EQ(bits(b.north), bits(bn));
      ASSERT_EQ(bits(b.east), bits(be));
      ASSERT_EQ(bits(b.down), bits(bd));
      ASSERT_EQ(bits(b.total), bits(babs));

      float dec, dip, dipl, modip;
      kolve::dip_of_current_set(q.lat, q.lon, q.height, dec, dip, dipl, modip);
      const kolve::DipAngles a = m->dip(q.lat, q.lon, q.height);
      ASSERT_EQ(bits(a.dec), bits(dec));
      ASSERT_EQ(bits(a.dip), bits(dip));
      ASSERT_EQ(bits(a.dipl), bits(dipl));
      ASSERT_EQ(bits(a.modip), bits(modip));
      // The angles from components already at hand are the same.
      const kolve::DipAngles c = m->dip_angles(q.lat, b);
      ASSERT_EQ(bits(c.dec), bits(dec));
      ASSERT_EQ(bits(c.modip), bits(modip));
    }
  }
  // And the one-call service, which prepares on every call.
  const auto m = FieldModel::create(Generation::legacy, data(), 2016.6f);
  kolve::set_generation(Generation::legacy);
  kolve::set_coefficient_directory(data());
  float dec, dip, dipl, modip;
  kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  EXPECT_EQ(bits(m->dip(-11.95f, 283.13f, 300.0f).modip), bits(modip));
}

TEST_F(Port, LShellIsThatOfIgrfSubWithAndWithoutAStep) {
  const std::vector<Place> pts = places();
  for (const Year& y : kYears) {
    SCOPED_TRACE(std::string(kolve::generation_name(y.gen)) + " " + std::to_string(y.year));
    const auto m = FieldModel::create(y.gen, data(), y.year);
    prepare_port(y.gen, y.year);
    kolve::LShellWork work;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const Place& q = pts[k];
      SCOPED_TRACE(std::to_string(q.lat) + " " + std::to_string(q.lon) + " " +
                   std::to_string(q.height));
      // The fixed step on every place; a finer one on every fifth, with
      // and without a work object.
      for (float step : {kolve::kShellDefaultStep, 0.05f}) {
        if (step != kolve::kShellDefaultStep && k % 5 != 0) continue;
        float xl, dipl, babs;
        int icode;
        kolve::lshell_of_current_set(q.lat, q.lon, q.height, xl, icode, dipl, babs, step);
        const kolve::LShellValue v = m->lshell(q.lat, q.lon, q.height, step);
        ASSERT_EQ(bits(v.l), bits(xl)) << "step " << step;
        ASSERT_EQ(v.icode, icode);
        ASSERT_EQ(bits(v.dipl), bits(dipl));
        ASSERT_EQ(bits(v.babs), bits(babs));
        const kolve::LShellValue w = m->lshell(q.lat, q.lon, q.height, step, &work);
        ASSERT_EQ(bits(w.l), bits(xl));
        ASSERT_EQ(w.icode, icode);
      }
    }
  }
  // igrf_sub itself, preparation included.
  const auto m = FieldModel::create(Generation::legacy, data(), 2005.5f);
  kolve::set_generation(Generation::legacy);
  kolve::set_coefficient_directory(data());
  float xl, dipl, babs;
  int icode;
  kolve::igrf_sub(-20.0f, 10.0f, 2005.5f, 300.0f, xl, icode, dipl, babs);
  const kolve::LShellValue v = m->lshell(-20.0f, 10.0f, 300.0f);
  EXPECT_EQ(bits(v.l), bits(xl));
  EXPECT_EQ(v.icode, icode);
}

TEST_F(Port, LShellRefusesAStepOutsideItsRange) {
  const auto m = FieldModel::create(Generation::legacy, data(), 2016.6f);
  for (float step : {0.0f, 0.5f, 1.0e-5f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(step);
    EXPECT_THROW(m->lshell(10.0f, 20.0f, 300.0f, step), std::invalid_argument);
  }
}

// ---- physics: the field of a centred axial dipole ---------------------------------

TEST(FieldModelDipole, AxialDipoleGivesTheDipoleFieldAtPolesAndEquator) {
  // g10 = -30000 nT only.  On the reference ellipsoid the geocentric
  // distance is b at the poles and a at the equator; the dipole field there
  // is, with the reference radius R = 6371.2 km,
  //   pole:     down = -2 g10 (R/b)^3, north = east = 0
  //   equator:  north = -g10 (R/a)^3, down = east = 0.
  kolve::test::ScopedWorkDir wd;
  const double g10 = -30000.0;
  kolve::test::lshell::load_dipole_set(wd, g10);  // writes the files
  const auto m = FieldModel::create(Generation::legacy, "", 2015.0f);
  EXPECT_EQ(m->degree(), 2);
  EXPECT_NEAR(m->dipole_moment(), 0.3, 1e-7);

  const double re = 6371.2, a = 6378.16, b = 6356.775;
  const double pole = -2.0 * g10 * 1.0e-5 * std::pow(re / b, 3);
  const double equator = -g10 * 1.0e-5 * std::pow(re / a, 3);
  const kolve::FieldComponents n = m->field(90.0f, 0.0f, 0.0f);
  EXPECT_NEAR(n.down, pole, 2e-7 * pole);
  EXPECT_NEAR(n.total, pole, 2e-7 * pole);
  EXPECT_NEAR(n.north, 0.0, 1e-6 * pole);
  const kolve::FieldComponents s = m->field(-90.0f, 0.0f, 0.0f);
  EXPECT_NEAR(s.down, -pole, 2e-7 * pole);
  for (float lon : {0.0f, 90.0f, 200.0f}) {
    const kolve::FieldComponents e = m->field(0.0f, lon, 0.0f);
    EXPECT_NEAR(e.north, equator, 2e-7 * equator) << lon;
    EXPECT_NEAR(e.down, 0.0, 1e-6 * equator) << lon;
    EXPECT_NEAR(e.east, 0.0, 1e-6 * equator) << lon;
  }
  // The dip angles of the dipole: 90 degrees at the north pole, 0 at the
  // equator; modified dip and dip latitude follow the dip.
  const kolve::DipAngles pa = m->dip(90.0f, 0.0f, 0.0f);
  EXPECT_NEAR(pa.dip, 90.0f, 1e-3f);
  const kolve::DipAngles ea = m->dip(0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(ea.dip, 0.0f, 1e-4f);
  EXPECT_NEAR(ea.dipl, 0.0f, 1e-4f);
  EXPECT_NEAR(ea.modip, 0.0f, 1e-4f);
  // Field lines of the dipole through the equator at 1000 km: L is the
  // equatorial distance (a + 1000 km) / R.
  const kolve::LShellValue l = m->lshell(0.0f, 30.0f, 1000.0f, 0.01f);
  EXPECT_EQ(l.icode, 1);
  EXPECT_NEAR(l.l, (a + 1000.0) / re, 5e-4);
}

// ---- errors ------------------------------------------------------------------------

TEST(FieldModelErrors, MissingDirectoryOrFileNamesTheFile) {
  kolve::test::ScopedWorkDir wd;
  wd.copy_data({"igrf2015.dat"});  // no secular variation
  const std::string nowhere = (wd.path() / "nowhere").string();
  struct Case {
    std::string dir;
    float year;
    std::string file;
  } cases[] = {
      {nowhere, 2016.6f, nowhere + "/igrf2015.dat"},
      {wd.path().string(), 2016.6f, wd.path().string() + "/igrf2015s.dat"},
      {"", 2016.6f, "igrf2015s.dat"},  // the working directory
      {wd.path().string(), 1990.0f, wd.path().string() + "/dgrf1990.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + std::to_string(c.year));
    try {
      (void)FieldModel::create(Generation::legacy, c.dir, c.year);
      ADD_FAILURE() << "no exception";
    } catch (const kolve::InputError& e) {
      EXPECT_EQ(e.file(), c.file);
      EXPECT_EQ(e.record(), 0);
      EXPECT_EQ(e.reason(), "cannot open the file");
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
  }
}

TEST(FieldModelErrors, MalformedFileNamesTheRecord) {
  kolve::test::ScopedWorkDir wd;
  wd.copy_data({"igrf2015s.dat"});
  wd.write_file("igrf2015.dat", "label\n 13 6371.2 2015.0\n-29442.0 x1501.0\n");
  try {
    (void)FieldModel::create(Generation::legacy, "", 2016.6f);
    ADD_FAILURE() << "no exception";
  } catch (const kolve::InputError& e) {
    EXPECT_EQ(e.file(), "igrf2015.dat");
    EXPECT_EQ(e.record(), 3);
    EXPECT_NE(e.reason().find("x1501.0"), std::string::npos) << e.reason();
  }
}

TEST(FieldModelErrors, YearsOutsideIgrf14AreRefusedWithTheirText) {
  struct Case {
    float year;
    const char* what;
  } cases[] = {
      {1899.5f, "year 1899.5 is outside 1900 to 2035 of the igrf14 coefficients"},
      {2035.25f, "year 2035.25 is outside 1900 to 2035 of the igrf14 coefficients"},
      {std::numeric_limits<float>::quiet_NaN(),
       "year nan is outside 1900 to 2035 of the igrf14 coefficients"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)FieldModel::create(Generation::igrf14, data(), c.year);
      ADD_FAILURE() << "no exception";
    } catch (const kolve::YearOutOfRange& e) {
      EXPECT_STREQ(e.what(), c.what);
      EXPECT_EQ(e.generation(), Generation::igrf14);
      EXPECT_EQ(e.first(), 1900.0f);
      EXPECT_EQ(e.last(), 2035.0f);
    }
  }
  // The ends themselves are taken; legacy takes any year.
  EXPECT_FALSE(FieldModel::create(Generation::igrf14, data(), 1900.0f)->extrapolated());
  EXPECT_TRUE(FieldModel::create(Generation::igrf14, data(), 2035.0f)->extrapolated());
  EXPECT_FALSE(FieldModel::create(Generation::legacy, data(), 2040.0f)->extrapolated());
}

// ---- the cache -----------------------------------------------------------------------

TEST(FieldModelCacheKeys, OneModelPerGenerationDirectoryAndYearBits) {
  FieldModelCache cache;
  const FieldModel& a = cache.find(Generation::legacy, data(), 2016.6f);
  EXPECT_EQ(&cache.find(Generation::legacy, data(), 2016.6f), &a);
  EXPECT_EQ(cache.get(Generation::legacy, data(), 2016.6f).get(), &a);
  EXPECT_NE(&cache.find(Generation::igrf14, data(), 2016.6f), &a);
  EXPECT_NE(&cache.find(Generation::legacy, data() + "/", 2016.6f), &a);
  EXPECT_NE(&cache.find(Generation::legacy, data(), std::nextafter(2016.6f, 3000.0f)), &a);
  EXPECT_NE(&cache.find(Generation::legacy, data(), 0.0f),
            &cache.find(Generation::legacy, data(), -0.0f));
  EXPECT_EQ(cache.size(), 6u);

  // After clear the models are built again; those handed out stay valid.
  const std::shared_ptr<const FieldModel> kept = cache.get(Generation::legacy, data(), 2016.6f);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  const FieldModel& b = cache.find(Generation::legacy, data(), 2016.6f);
  EXPECT_NE(&b, &a);
  EXPECT_EQ(bits(a.field(50.0f, 10.0f, 0.0f).down), bits(b.field(50.0f, 10.0f, 0.0f).down));
  EXPECT_EQ(bits(kept->dipole_moment()), bits(b.dipole_moment()));
}

// A run of distinct dates (a satellite's, one a second) keys a model per
// year: the lookups stay those of a short list as the cache grows past
// its first buckets many times, and every model is found again, the same
// object, with references handed out before the growth still valid.
TEST(FieldModelCacheKeys, ManyDistinctYearsAreFoundAgainAsTheCacheGrows) {
  FieldModelCache cache;
  std::vector<float> years;
  for (float y = 2016.0f; years.size() < 3000; y = std::nextafter(y, 3000.0f)) years.push_back(y);
  std::vector<const FieldModel*> first;
  for (float y : years) first.push_back(&cache.find(Generation::igrf14, data(), y));
  EXPECT_EQ(cache.size(), years.size());
  for (std::size_t i = 0; i < years.size(); ++i) {
    const FieldModel& m = cache.find(Generation::igrf14, data(), years[i]);
    ASSERT_EQ(&m, first[i]) << i;
    EXPECT_EQ(bits(m.year()), bits(years[i]));
  }
  // The models of the cache, which read each coefficient file once, have
  // the bits of models made on their own (each reading its files), the
  // first, made before every growth, among them.
  for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(1500), years.size() - 1}) {
    const auto own = FieldModel::create(Generation::igrf14, data(), years[i]);
    const kolve::FieldComponents a = first[i]->field(50.0f, 10.0f, 300.0f), b = own->field(50.0f, 10.0f, 300.0f);
    EXPECT_EQ(bits(a.north), bits(b.north)) << i;
    EXPECT_EQ(bits(a.east), bits(b.east)) << i;
    EXPECT_EQ(bits(a.down), bits(b.down)) << i;
    EXPECT_EQ(bits(first[i]->dipole_moment()), bits(own->dipole_moment())) << i;
  }
  // Across epochs: the legacy files of 1945 to 2015 and their forecast.
  for (float y : {1947.3f, 1990.0f, 2012.5f, 2016.6f, 2021.0f}) {
    const kolve::FieldComponents a = cache.find(Generation::legacy, data(), y).field(-30.0f, 200.0f, 0.0f);
    const kolve::FieldComponents b = FieldModel::create(Generation::legacy, data(), y)->field(-30.0f, 200.0f, 0.0f);
    EXPECT_EQ(bits(a.down), bits(b.down)) << y;
    EXPECT_EQ(bits(a.east), bits(b.east)) << y;
  }
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_NE(&cache.find(Generation::igrf14, data(), years[5]), first[5]);
}

TEST(FieldModelCacheKeys, AFailedBuildIsNotKept) {
  kolve::test::ScopedWorkDir wd;
  wd.copy_data({"igrf2015.dat"});
  FieldModelCache cache;
  EXPECT_THROW(cache.find(Generation::legacy, "", 2016.6f), kolve::InputError);
  EXPECT_EQ(cache.size(), 0u);
  wd.copy_data({"igrf2015s.dat"});
  EXPECT_EQ(cache.find(Generation::legacy, "", 2016.6f).degree(), 13);
}

// Threads that meet thousands of new years at once, each in its own order,
// grow the cache while the others look up: every lookup gives the model of
// its year, and all threads end with the same object for a year.
TEST(FieldModelCacheThreads, GrowingWhileOthersLookUpKeepsEveryModel) {
  FieldModelCache cache;
  std::vector<float> years;
  for (float y = 2020.0f; years.size() < 3000; y = std::nextafter(y, 3000.0f)) years.push_back(y);
  constexpr int kThreads = 4;
  std::vector<std::vector<const FieldModel*>> got(kThreads, std::vector<const FieldModel*>(years.size()));
  std::atomic<int> wrong{0};
  std::barrier start(kThreads);
  std::vector<std::thread> team;
  for (int t = 0; t < kThreads; ++t)
    team.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t k = 0; k < years.size(); ++k) {
        // Thread t walks the years with a stride prime to their number (so
        // every one), from a place of its own.
        constexpr std::size_t kStride[kThreads] = {1, 7, 11, 13};
        const std::size_t i = (k * kStride[t] + std::size_t(t) * 977) % years.size();
        const FieldModel& m = cache.find(Generation::igrf14, data(), years[i]);
        if (bits(m.year()) != bits(years[i])) ++wrong;
        got[t][i] = &m;
      }
    });
  for (auto& th : team) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cache.size(), years.size());
  for (std::size_t i = 0; i < years.size(); ++i)
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(got[t][i], &cache.find(Generation::igrf14, data(), years[i])) << t << " " << i;
    }
}

// The coefficient files are read once per cache: a model of another year
// takes the files as they were first read, until clear().
TEST(FieldModelCacheKeys, FilesAreReadOnceUntilClear) {
  kolve::test::ScopedWorkDir wd;
  wd.copy_data({"igrf2015.dat", "igrf2015s.dat"});
  FieldModelCache cache;
  const float before = cache.find(Generation::legacy, "", 2016.6f).field(50.0f, 10.0f, 0.0f).down;
  wd.write_file("igrf2015s.dat", "damaged\n");
  EXPECT_EQ(bits(cache.find(Generation::legacy, "", 2016.6f).field(50.0f, 10.0f, 0.0f).down), bits(before));
  EXPECT_EQ(cache.find(Generation::legacy, "", 2017.0f).degree(), 13);
  cache.clear();
  EXPECT_THROW(cache.find(Generation::legacy, "", 2017.5f), kolve::InputError);
}

// Two threads, two generations and several years, one cache that starts
// empty and no set-up on either thread: every value is the serial one.
TEST(FieldModelCacheThreads, SharedCacheGivesTheSerialResults) {
  struct Job {
    Generation gen;
    std::vector<float> years;
  };
  const Job jobs[2] = {
      {Generation::legacy, {2016.6f, 1987.3f, 2005.5f}},
      {Generation::igrf14, {2016.6f, 2032.5f, 1955.1f}},
  };
  constexpr int kPoints = 60000;  // field and dip per point; L every 40th
  auto place = [](int k) {
    const float lat = -80.0f + 160.0f * static_cast<float>((k * 37) % 1000) / 1000.0f;
    const float lon = 360.0f * static_cast<float>((k * 91) % 997) / 997.0f;
    const float h = static_cast<float>((k * 13) % 7) * 150.0f;
    return Place{lat, lon, h};
  };
  struct Out {
    std::vector<std::uint32_t> v;
  };
  auto run = [&](const Job& job, FieldModelCache& cache, Out& out, std::atomic<int>* progress) {
    out.v.clear();
    out.v.reserve(static_cast<std::size_t>(kPoints) * 9);
    for (int k = 0; k < kPoints; ++k) {
      const Place q = place(k);
      const float year = job.years[static_cast<std::size_t>(k) % job.years.size()];
      const FieldModel& m = cache.find(job.gen, data(), year);
      const kolve::FieldComponents b = m.field(q.lat, q.lon, q.height);
      const kolve::DipAngles a = m.dip_angles(q.lat, b);
      for (float x : {b.north, b.east, b.down, b.total, a.dec, a.dip, a.dipl, a.modip})
        out.v.push_back(bits(x));
      if (k % 40 == 0) out.v.push_back(bits(m.lshell(q.lat, q.lon, q.height).l));
      if (progress != nullptr) progress->store(k + 1, std::memory_order_relaxed);
    }
  };

  // Serially, each job on a cache of its own.
  Out serial[2];
  for (int j = 0; j < 2; ++j) {
    FieldModelCache own;
    run(jobs[j], own, serial[j], nullptr);
  }

  // At once, on one cache.
  FieldModelCache shared;
  Out parallel[2];
  std::atomic<int> progress[2] = {0, 0};
  int seen_other[2] = {0, 0};  // the other thread's progress at mid-run
  std::barrier start(2);
  std::vector<std::thread> threads;
  for (int j = 0; j < 2; ++j) {
    threads.emplace_back([&, j] {
      start.arrive_and_wait();
      run(jobs[j], shared, parallel[j], &progress[j]);
    });
  }
  // Watch the two threads at work.
  while (progress[0].load() < kPoints || progress[1].load() < kPoints) {
    for (int j = 0; j < 2; ++j) {
      const int mine = progress[j].load();
      if (mine > kPoints / 4 && mine < 3 * kPoints / 4 && seen_other[j] == 0)
        seen_other[j] = progress[1 - j].load();
    }
    std::this_thread::yield();
  }
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(shared.size(), 6u);
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    ASSERT_EQ(parallel[j].v.size(), serial[j].v.size());
    for (std::size_t i = 0; i < serial[j].v.size(); ++i)
      ASSERT_EQ(parallel[j].v[i], serial[j].v[i]) << "value " << i;
  }
  // The runs did overlap: in the middle of one, the other had begun.
  auto running = [&](int seen) { return seen > 0 && seen < kPoints; };
  EXPECT_TRUE(running(seen_other[0]) || running(seen_other[1]))
      << "the threads ran one after the other; the test proves nothing";
}

}  // namespace
