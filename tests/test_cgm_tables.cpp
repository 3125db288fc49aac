// Fast CGM coordinates from tables of the exact trace: the nodes give the
// trace's own values, points between them agree with the trace, the seam and
// the poles are continuous, the band near the magnetic equator is the
// trace's, and the tables survive a trip through bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgmtables/cgm_tables.h"

namespace kolve {
namespace {

using cgmtables::CgmTables;
using cgmtables::Source;
using cgmtables::TableGrid;

constexpr float kFill = 999.99f;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Great-circle distance, degrees, in double: independent of the code under
// test.
double arc(double la1, double lo1, double la2, double lo2) {
  const double a = la1 * kDeg, b = la2 * kDeg, dl = (lo2 - lo1) * kDeg;
  const double x = std::cos(a) * std::cos(b) * std::cos(dl) + std::sin(a) * std::sin(b);
  const double y = std::hypot(std::cos(b) * std::sin(dl),
                              std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b) * std::cos(dl));
  return std::atan2(y, x) / kDeg;
}

const CgmModel& model() {
  static const CgmModel m(Generation::igrf14, 2026);
  return m;
}

// A small table: 5 degrees, four heights.  Built once per process.
const CgmTables& small_tables() {
  static const CgmTables t = [] {
    TableGrid g;
    g.lat_step = 5.0;
    g.lon_step = 5.0;
    g.heights = {0.0f, 300.0f, 650.0f, 1000.0f};
    return CgmTables::build(model(), g, 5);
  }();
  return t;
}

struct Out {
  float v[2][5];
  Source source;
};

Out fast(int icor, float lat, float lon, float h) {
  Array2<float, 11, 4> dat;
  dat(1, 1) = dat(2, 1) = dat(3, 1) = dat(4, 1) = 0.0f;
  dat(icor == 1 ? 1 : 3, 1) = lat;
  dat(icor == 1 ? 2 : 4, 1) = lon;
  Out o;
  o.source = small_tables().coordinates(model(), icor, h, dat);
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 5; ++r) o.v[p][r] = dat(r + 1, p + 1);
  // The rest of the table is filled as by the coordinates-only trace.
  EXPECT_EQ(dat(6, 1), 99999.0f);
  EXPECT_EQ(dat(11, 2), 99.99f);
  EXPECT_EQ(dat(1, 3), kFill);
  return o;
}

Out exact(int icor, float lat, float lon, float h) {
  Array2<float, 11, 4> dat;
  dat(1, 1) = dat(2, 1) = dat(3, 1) = dat(4, 1) = 0.0f;
  dat(icor == 1 ? 1 : 3, 1) = lat;
  dat(icor == 1 ? 2 : 4, 1) = lon;
  model().coordinates(icor, h, dat);
  Out o;
  o.source = Source::exact_untrusted;
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 5; ++r) o.v[p][r] = dat(r + 1, p + 1);
  return o;
}

// The distance between the computed positions of two answers: the CGM
// position of the point (forward) or its geocentric one (inverse), and the
// geocentric position of the conjugate point.
double point_arc(int icor, const Out& a, const Out& b) {
  const int r = icor == 1 ? 2 : 0;
  return arc(a.v[0][r], a.v[0][r + 1], b.v[0][r], b.v[0][r + 1]);
}
double conjugate_arc(const Out& a, const Out& b) {
  return arc(a.v[1][0], a.v[1][1], b.v[1][0], b.v[1][1]);
}

// At the nodes the interpolation returns the node's value: the trace's own,
// up to the rounding of the stored unit vectors.  Poles (any longitude),
// the seam (0, 360 and -360 are the same meridian) and both end heights.
TEST(CgmTables, NodesGiveTheTracesValues) {
  struct Node {
    int icor;
    float lat, lon, h;
  } nodes[] = {{1, 60, 0, 0},     {1, 60, 360, 0},   {1, -60, -360, 1000}, {1, 90, 0, 300},
               {1, 90, 135, 300}, {1, -90, 40, 650}, {1, 45, 275, 1000},  {1, -75, 180, 0},
               {-1, 70, 0, 0},    {-1, -70, 355, 1000}, {-1, 90, 10, 300}, {-1, -40, 120, 650},
               {-1, 85, 200, 0}};
  for (const Node& n : nodes) {
    SCOPED_TRACE(testing::Message() << n.icor << " " << n.lat << " " << n.lon << " " << n.h);
    const Out f = fast(n.icor, n.lat, n.lon, n.h);
    const Out e = exact(n.icor, n.lat, n.lon, n.h);
    ASSERT_EQ(f.source, Source::table);
    EXPECT_LT(point_arc(n.icor, f, e), 2e-4);
    EXPECT_LT(conjugate_arc(f, e), 2e-4);
    // The given coordinates come back as the trace echoes them.
    const int g = n.icor == 1 ? 0 : 2;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[0][g]), std::bit_cast<std::uint32_t>(e.v[0][g]));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[0][g + 1]),
              std::bit_cast<std::uint32_t>(e.v[0][g + 1]));
    // The conjugate's CGM coordinates are the point's mirrored.
    EXPECT_EQ(f.v[1][2], -f.v[0][2]);
    EXPECT_NEAR(f.v[1][3], e.v[1][3], 2e-4);
    for (int p = 0; p < 2; ++p) {
      if (e.v[p][4] == kFill) {
        EXPECT_EQ(f.v[p][4], kFill);
      } else {
        EXPECT_NEAR(f.v[p][4], e.v[p][4], 2e-5 * e.v[p][4]);
      }
    }
  }
}

// Between the nodes: random points uniform over the sphere, 0 to 1000 km,
// plus the poles, the seam and points on both sides of the band near the
// magnetic equator.  Wherever the table answers, the positions lie within a
// bound that a 5-degree grid meets (the standard 1-degree grid is several
// times closer, see docs/accuracy.md), L within the same latitude error, and fills where the trace gives fills; elsewhere the answer is
// the trace's, bit for bit.
TEST(CgmTables, PointsBetweenNodesAgreeWithTheTrace) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  struct P {
    int icor;
    float lat, lon, h;
  };
  std::vector<P> pts;
  for (int i = 0; i < 200; ++i)
    pts.push_back({1, float(std::asin(2 * u(rng) - 1) / kDeg), float(360 * u(rng)),
                   float(1000 * u(rng))});
  for (int i = 0; i < 100; ++i) {
    const float cl = float(20 + 68 * u(rng));
    pts.push_back({-1, i % 2 ? cl : -cl, float(360 * u(rng)), float(1000 * u(rng))});
  }
  for (float h : {0.0f, 1000.0f}) {
    for (float lon : {0.0f, 359.99f, 0.01f, -0.01f, 180.0f})
      for (float lat : {90.0f, 89.9f, -89.9f, -90.0f, 62.5f}) {
        pts.push_back({1, lat, lon, h});
        pts.push_back({-1, lat, lon, h});
      }
    // Across the band near the magnetic equator, on a few meridians.
    for (float lon : {0.0f, 75.0f, 150.0f, 285.0f})
      for (float lat = -30.0f; lat <= 30.0f; lat += 2.5f) pts.push_back({1, lat, lon, h});
  }
  int table = 0, traced = 0;
  for (const P& p : pts) {
    SCOPED_TRACE(testing::Message() << p.icor << " " << p.lat << " " << p.lon << " " << p.h);
    const Out f = fast(p.icor, p.lat, p.lon, p.h);
    const Out e = exact(p.icor, p.lat, p.lon, p.h);
    if (f.source != Source::table) {
      ++traced;
      for (int q = 0; q < 2; ++q)
        for (int r = 0; r < 5; ++r)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[q][r]), std::bit_cast<std::uint32_t>(e.v[q][r]));
      continue;
    }
    ++table;
    const int r = p.icor == 1 ? 2 : 0;
    for (int q = 0; q < 2; ++q) {
      const int rr = q == 0 ? r : 0;
      ASSERT_EQ(f.v[q][rr] == kFill, e.v[q][rr] == kFill) << "row " << q;
      EXPECT_EQ(f.v[q][4] == kFill, e.v[q][4] == kFill) << "L of row " << q;
    }
    // 20000 random points on this grid: worst 0.22 degree forward, 0.05
    // inverse (the standard grid: 0.05 and 0.03).
    const double bound = p.icor == 1 ? 0.3 : 0.1;
    if (f.v[0][r] != kFill) {
      EXPECT_LT(point_arc(p.icor, f, e), bound);
    }
    if (f.v[1][0] != kFill) {
      EXPECT_LT(conjugate_arc(f, e), bound);
    }
    if (f.v[0][4] != kFill) {
      // dL/L = 2 tan(cgm_lat) dlat: the latitude error's bound carried over.
      const double t = std::tan(std::fabs(double(e.v[0][2])) * kDeg);
      EXPECT_NEAR(f.v[0][4], e.v[0][4], e.v[0][4] * 2.0 * t * bound * kDeg + 1e-4);
    }
  }
  // Both ways were taken: most points from the table, the band traced.
  EXPECT_GT(table, 300);
  EXPECT_GT(traced, 20);
}

// The seam and the poles are continuous: points a hair apart on either
// side give answers a hair apart, however far apart their grid indices.
TEST(CgmTables, SmoothAcrossTheSeamAndThePoles) {
  struct Pair {
    int icor;
    float lat1, lon1, lat2, lon2, h;
  } pairs[] = {
      {1, 50.0f, 359.999f, 50.0f, 0.001f, 120.0f},   {1, -65.0f, 0.001f, -65.0f, -0.001f, 800.0f},
      {1, 89.999f, 0.0f, 89.999f, 180.0f, 400.0f},   {1, -89.999f, 90.0f, -89.999f, 270.0f, 0.0f},
      {-1, 75.0f, 359.999f, 75.0f, 0.001f, 500.0f},  {-1, 89.999f, 45.0f, 89.999f, 225.0f, 1000.0f},
      {-1, -89.999f, 0.0f, -89.999f, 180.0f, 50.0f},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.icor << " " << p.lat1 << " " << p.lon1);
    const Out a = fast(p.icor, p.lat1, p.lon1, p.h);
    const Out b = fast(p.icor, p.lat2, p.lon2, p.h);
    ASSERT_EQ(a.source, Source::table);
    ASSERT_EQ(b.source, Source::table);
    EXPECT_LT(point_arc(p.icor, a, b), 0.01);
    EXPECT_LT(conjugate_arc(a, b), 0.01);
  }
}

// Within the last cell before a pole the stencil's outer row lies beyond
// the pole, on the opposite meridian: a wrong reflection there moves the
// answer by tenths of a degree, while the right one keeps even the 5-degree
// grid within a few hundredths (0.035 at worst on these points).
TEST(CgmTables, NearThePolesTheStencilReadsAcrossThePole) {
  for (int icor : {1, -1})
    for (float lat : {87.5f, -87.5f, 88.7f, -86.2f})
      for (float lon : {12.5f, 100.0f, 222.5f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << icor << " " << lat << " " << lon);
        const Out f = fast(icor, lat, lon, 400.0f);
        const Out e = exact(icor, lat, lon, 400.0f);
        ASSERT_EQ(f.source, Source::table);
        EXPECT_LT(point_arc(icor, f, e), 0.1);
        EXPECT_LT(conjugate_arc(f, e), 0.1);
      }
}

// Heights beyond the table's, and fills handed in, are the trace's.
TEST(CgmTables, OutsideTheTableTheTraceAnswers) {
  const struct {
    float lat, h;
    Source s;
  } cases[] = {{60.0f, 1000.5f, Source::exact_height},
               {60.0f, -1.0f, Source::exact_height},
               {1000.0f, 100.0f, Source::exact_untrusted},
               {std::nanf(""), 100.0f, Source::exact_untrusted}};
  for (const auto& c : cases) {
    const Out f = fast(1, c.lat, 10.0f, c.h);
    EXPECT_EQ(f.source, c.s);
    const Out e = exact(1, c.lat, 10.0f, c.h);
    for (int q = 0; q < 2; ++q)
      for (int r = 0; r < 5; ++r)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[q][r]), std::bit_cast<std::uint32_t>(e.v[q][r]));
  }
  // The tables refuse a model of another year.
  const CgmModel other(Generation::igrf14, 2020);
  Array2<float, 11, 4> dat;
  dat(1, 1) = 60.0f;
  dat(2, 1) = 0.0f;
  EXPECT_THROW(small_tables().coordinates(other, 1, 100.0f, dat), std::invalid_argument);
}

// Bytes and back: the same answers; content cut short or altered is refused.
TEST(CgmTables, BytesRoundTripAndDamageIsRefused) {
  const std::string b = small_tables().to_bytes();
  const CgmTables back = CgmTables::from_bytes(b);
  EXPECT_EQ(back.grid(), small_tables().grid());
  EXPECT_EQ(back.to_bytes(), b);
  EXPECT_THROW(CgmTables::from_bytes(b.substr(0, b.size() - 1)), std::runtime_error);
  EXPECT_THROW(CgmTables::from_bytes(b + "x"), std::runtime_error);
  EXPECT_THROW(CgmTables::from_bytes(std::string(64, '\x7f')), std::runtime_error);
  TableGrid bad;
  bad.lat_step = 7.0;
  bad.lon_step = 5.0;
  bad.heights = {0.0f};
  EXPECT_THROW(CgmTables::build(model(), bad, 1), std::invalid_argument);
  bad.lat_step = 5.0;
  bad.heights = {100.0f, 100.0f};
  EXPECT_THROW(CgmTables::build(model(), bad, 1), std::invalid_argument);
}

}  // namespace
}  // namespace kolve
