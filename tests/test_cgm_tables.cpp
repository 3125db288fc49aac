// Fast CGM coordinates from tables of the exact trace: the nodes give the
// trace's own values, points between them agree with the trace, the seam and
// the poles are continuous, the band near the magnetic equator is the
// trace's, and the tables survive a trip through bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cgm/cgm_model.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "cgmtables/cgm_tables.h"
#include "cgm_tables_fixture.h"

namespace kolve {
namespace {

using cgmtables_test::arc;
using cgmtables_test::band_tables;
using cgmtables_test::kDeg;
using cgmtables_test::kFill;
using cgmtables_test::model;

using cgmtables::CgmTables;
using cgmtables::Source;
using cgmtables::TableGrid;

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

// A stencil is trusted only when all its 64 nodes are good: one node that
// the trace did not answer (forward) or that gives fills (inverse) sends
// exactly the points whose stencil reads it to the trace, and leaves every
// other point's answer as it was.  The node sits next to the pole on the
// seam, so the stencils that read it do so across the seam and, reflected
// about the pole, from the opposite meridian.
TEST(CgmTables, OneUntrustedNodeSendsExactlyItsStencilsToTheTrace) {
  const CgmTables& good = small_tables();
  const int nlat = good.nlat(), nlon = good.nlon();
  const std::size_t nh = good.grid().heights.size(), nodes = nh * nlat * nlon;
  // The node: 85 N, 0 E, the table's second height (300 km).
  const int ni = nlat - 2, nj = 0, nk = 1;
  const std::size_t node = (std::size_t(nk) * nlat + ni) * nlon + nj;
  // The bytes' layout: generation, year, two steps, the heights, the grid,
  // then the forward kinds, values (7 floats a node), the inverse kinds.
  const std::size_t kinds = 4 + 4 + 8 + 8 + 4 + 4 * nh + 4 + 4;
  // Whether the stencil of (lat, lon) reads the node: rows i0 - 1 .. i0 + 2,
  // those beyond a pole reflected onto the meridian 180 degrees over,
  // columns j0 - 1 .. j0 + 2 around the seam (5-degree grid).
  const auto reads = [&](float lat, float lon) {
    const int i0 = std::min(int(std::floor((lat + 90.0) / 5.0)), nlat - 2);
    const int j0 = int(std::floor(std::fmod(lon + 360.0, 360.0) / 5.0)) % nlon;
    for (int a = -1; a <= 2; ++a) {
      int i = i0 + a, shift = 0;
      if (i > nlat - 1) {
        i = 2 * (nlat - 1) - i;
        shift = nlon / 2;
      }
      for (int b = -1; b <= 2; ++b)
        if (i == ni && ((j0 + b + shift) % nlon + nlon) % nlon == nj) return true;
    }
    return false;
  };
  for (int icor : {1, -1}) {
    SCOPED_TRACE(icor);
    std::string b = good.to_bytes();
    const std::size_t at = icor == 1 ? kinds + node : kinds + nodes + nodes * 7 * 4 + node;
    ASSERT_EQ(b[at], char(CgmTables::kGood));
    b[at] = char(icor == 1 ? CgmTables::kOther : CgmTables::kFill);
    const CgmTables damaged = CgmTables::from_bytes(b);
    int inside = 0, outside = 0;
    for (float lat = 70.3f; lat < 90.0f; lat += 0.7f)
      for (float lon = -20.0f; lon < 360.0f; lon += 1.3f) {
        Array2<float, 11, 4> d1, d2;
        d1(1, 1) = d1(2, 1) = d1(3, 1) = d1(4, 1) = 0.0f;
        d1(icor == 1 ? 1 : 3, 1) = lat;
        d1(icor == 1 ? 2 : 4, 1) = lon;
        d2 = d1;
        const Source sg = good.coordinates(model(), icor, 300.0f, d1);
        if (sg != Source::table) continue;
        const Source sd = damaged.coordinates(model(), icor, 300.0f, d2);
        if (reads(lat, lon)) {
          ++inside;
          EXPECT_EQ(sd, Source::exact_untrusted) << lat << " " << lon;
        } else {
          ++outside;
          ASSERT_EQ(sd, Source::table) << lat << " " << lon;
          for (int p = 1; p <= 2; ++p)
            for (int r = 1; r <= 5; ++r) EXPECT_EQ(d1(r, p), d2(r, p)) << lat << " " << lon;
        }
      }
    // Points on both sides of the seam and of the pole read it.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 1000);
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

// Near the 16 Earth radii cut of L the interpolated latitude cannot tell
// on which side L falls: one plain trace at the point decides.  Its CGM
// position and both L (a fill at 16 and beyond) are the exact path's bits,
// on both sides of the cut and in both hemispheres; only the conjugate's
// place comes from the table, within the table's bound.
TEST(CgmTables, NearTheLCutTheTraceDecidesBothL) {
  int near = 0, filled = 0, kept = 0, south = 0;
  for (float lon = 3.7f; lon < 360.0f; lon += 29.0f)
    for (float sign : {1.0f, -1.0f})
      for (float a = 62.0f; a < 84.0f; a += 0.01f) {
        const float lat = sign * a, h = lon < 180.0f ? 300.0f : 820.0f;
        const Out f = fast(1, lat, lon, h);
        if (f.source != Source::table_traced) continue;
        SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
        const Out e = exact(1, lat, lon, h);
        ++near;
        filled += e.v[0][4] == kFill;
        kept += e.v[0][4] != kFill;
        south += lat < 0.0f;
        // L of the exact path at the point, rh / cos^2(cgm_lat): near the
        // cut, within the margin and this coarse grid's error in L there
        // (0.3 degree of latitude at most, about 0.6 of L).
        const double l = (1.0 + h / 6371.2) / std::pow(std::cos(double(e.v[0][2]) * kDeg), 2);
        EXPECT_NEAR(l, 16.0, 0.7);
        for (int r : {0, 1, 2, 3, 4})
          EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[0][r]), std::bit_cast<std::uint32_t>(e.v[0][r]))
              << "row " << r + 1;
        for (int r : {2, 3, 4})
          EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[1][r]), std::bit_cast<std::uint32_t>(e.v[1][r]))
              << "conjugate row " << r + 1;
        EXPECT_LT(conjugate_arc(f, e), 0.3);
      }
  EXPECT_GT(filled, 5);
  EXPECT_GT(kept, 5);
  EXPECT_GT(south, 5);
  EXPECT_LT(near, 2000);  // a thin strip, not the whole polar cap
}

// The meridian and own-line parts of geolow that the band's tables are made
// of give geolow's own bits: at a whole-degree latitude geolow returns its
// table's entry, and the summit and conjugate point of the point's line.
TEST(CgmTables, MeridianPartsOfTheBridgeAreGeolowsBits) {
  int compared = 0;
  for (float lon : {0.0f, 75.0f, 110.0f, 230.0f, 320.0f})
    for (float h : {0.0f, 450.0f}) {
      SCOPED_TRACE(testing::Message() << lon << " " << h);
      const float rh = (h + 6371.2f) / 6371.2f;
      CgmContext ctx = model().context();
      LowLatitudeMeridian md;
      geolow_meridian(ctx, lon, rh, md);
      if (!md.bridged || md.edge_nobm) continue;
      ASSERT_GE(md.jcn, 61);
      ASSERT_GT(md.jcs, md.jcn);
      for (int e = md.jcn - 61 - 2; e <= md.jcs - 61 + 2; ++e) {
        if (e < 0 || e > 60) continue;
        const float lat = float(30 - e);
        float clar = 0, clor = 0, rbm = 0, slac = 0, sloc = 0;
        geolow(ctx, lat, lon, rh, clar, clor, rbm, slac, sloc);
        float orbm = 0, oslac = 0, osloc = 0;
        const bool own = geolow_own_line(ctx, lat, lon, rh, orbm, oslac, osloc);
        if (!own) continue;  // geolow then takes the straight line: not tabulated
        EXPECT_EQ(std::bit_cast<std::uint32_t>(clar), std::bit_cast<std::uint32_t>(md.arlat[e]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(clor), std::bit_cast<std::uint32_t>(md.arlon[e]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rbm), std::bit_cast<std::uint32_t>(orbm));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(slac), std::bit_cast<std::uint32_t>(oslac));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sloc), std::bit_cast<std::uint32_t>(osloc));
        // At the gap's edges the plain trace has an answer, and it is the
        // entry: the first entry inside from the north is the northern
        // pass's first failure.
        float dla, dlo, cla, clo, pmi;
        geocor(ctx, lat, lon, rh, dla, dlo, cla, clo, pmi);
        const int entry = 61 + e;
        if (entry == md.jcn || entry == md.jcs) {
          EXPECT_EQ(cla, md.arlat[e]);
        }
        if (entry == md.jcn + 1 && md.jcn < 91) {
          EXPECT_GT(cla, 999.0f);
        }
        ++compared;
      }
    }
  EXPECT_GT(compared, 0);
}

// In the band near the magnetic equator the exact path answers through its
// low-latitude bridge: the conjugate point is the other end of the point's
// own field line (rounded to hundredths), its CGM latitude not the mirror
// of the point's, and the L column holds the summit distance.  Points the
// table answers there follow the bridge: within 0.05 degree, the conjugate
// on hundredths, fills where the exact path gives fills; points traced are
// the trace's bits.
TEST(CgmTables, InTheBandTheTableFollowsTheBridge) {
  const auto fast = [](int icor, float lat, float lon, float h) {
    Array2<float, 11, 4> dat;
    dat(1, 1) = lat;
    dat(2, 1) = lon;
    dat(3, 1) = dat(4, 1) = 0.0f;
    Out o;
    o.source = band_tables().coordinates(model(), icor, h, dat);
    for (int p = 0; p < 2; ++p)
      for (int r = 0; r < 5; ++r) o.v[p][r] = dat(r + 1, p + 1);
    return o;
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int bridged_from_table = 0, bridged = 0, bridge_traced = 0;
  for (int i = 0; i < 400; ++i) {
    const float lat = float(-15.0 + 30.0 * u(rng)), lon = float(360.0 * u(rng));
    const float h = float(300.0 + 40.0 * u(rng));
    SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
    const Out e = exact(1, lat, lon, h);
    const bool bridge = e.v[1][2] != -e.v[0][2];  // not the plain path's mirror
    bridged += bridge;
    const Out f = fast(1, lat, lon, h);
    if (f.source != Source::table) {
      // Traced, or the exact path's bridge on meridian tables taken from
      // the table where every column agrees: its bits wherever the two
      // whole-degree entries around the point are traced or bridged, as
      // they are for these points.
      bridge_traced += f.source == Source::table_traced;
      for (int q = 0; q < 2; ++q)
        for (int r = 0; r < 5; ++r)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(f.v[q][r]), std::bit_cast<std::uint32_t>(e.v[q][r]));
      continue;
    }
    for (int q = 0; q < 2; ++q)
      for (int r = 0; r < 5; ++r) EXPECT_EQ(f.v[q][r] == kFill, e.v[q][r] == kFill) << q << r;
    // The plain path on a grid so coarse in latitude is the other tests';
    // on the bridge only longitude and height are interpolated, here on a
    // 1-degree, 40 km grid: within the target's worst.
    if (!bridge || e.v[0][2] == kFill) continue;
    EXPECT_LT(point_arc(1, f, e), 0.05);
    if (e.v[1][0] != kFill) {
      EXPECT_LT(conjugate_arc(f, e), 0.05);
    }
    ++bridged_from_table;
    // The conjugate of the bridge lies on hundredths of a degree, as the
    // exact path rounds it (to the float nearest to them: from 256 degrees
    // on a float holds a hundredth only to 1.5e-3 of one).
    EXPECT_NEAR(f.v[1][0] * 100.0, std::round(f.v[1][0] * 100.0), 1e-3);
    EXPECT_NEAR(f.v[1][1] * 100.0, std::round(f.v[1][1] * 100.0), 2e-3);
    // The summit distance of a low-latitude line: a little above the point.
    EXPECT_NEAR(f.v[0][4], e.v[0][4], 0.01);
    EXPECT_GT(f.v[0][4], (h + 6371.2f) / 6371.2f);
    EXPECT_NEAR(f.v[1][2], e.v[1][2], 0.05);
  }
  // All occur: bridged points, among them points from the table and points
  // of the bridge on the table's meridians.
  EXPECT_GT(bridged, 0);
  EXPECT_GT(bridged_from_table, 0);
  EXPECT_GT(bridge_traced, 0);
}

// A caller that keeps only dependable pairs (an L, and a conjugate whose
// CGM latitude is the point's opposite within 0.1 degree) gets fills,
// untraced, for points on the bridge whose exact answer it would drop, and
// the same answers as every other caller for the rest.
TEST(CgmTables, CallersThatDropUnmirroredPairsGetFillsOnlyForThem) {
  const auto kept = [](const Out& o) {
    const float cla = o.v[0][2], clac = o.v[1][2];
    if (cla == kFill || clac == kFill) return false;
    if ((o.v[0][4] == kFill || o.v[1][4] == kFill) && std::fabs(cla) < 60.0f) return false;
    return std::fabs(cla + clac) <= 0.1f;
  };
  const auto fast = [](float lat, float lon, float h, const cgmtables::Needs& needs) {
    Array2<float, 11, 4> dat;
    dat(1, 1) = lat;
    dat(2, 1) = lon;
    dat(3, 1) = dat(4, 1) = 0.0f;
    Out o;
    o.source = band_tables().coordinates(model(), 1, h, dat, nullptr, needs);
    for (int p = 0; p < 2; ++p)
      for (int r = 0; r < 5; ++r) o.v[p][r] = dat(r + 1, p + 1);
    return o;
  };
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int dropped = 0, bridged_dropped_by_the_rule = 0;
  for (int i = 0; i < 2000; ++i) {
    const float lat = float(-15.0 + 30.0 * u(rng)), lon = float(360.0 * u(rng));
    const float h = float(300.0 + 40.0 * u(rng));
    SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
    const Out all = fast(lat, lon, h, {});
    const Out some = fast(lat, lon, h, {0.1f});
    if (some.source != Source::dropped) {
      EXPECT_EQ(some.source, all.source);
      for (int q = 0; q < 2; ++q)
        for (int r = 0; r < 5; ++r)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(some.v[q][r]), std::bit_cast<std::uint32_t>(all.v[q][r]));
      continue;
    }
    ++dropped;
    // The place stays, everything else is a fill; and the exact answer is
    // one that the rule drops.
    EXPECT_EQ(some.v[0][0], lat);
    EXPECT_EQ(some.v[0][1], lon);
    for (int r = 2; r < 5; ++r) EXPECT_EQ(some.v[0][r], kFill);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(some.v[1][r], kFill);
    const Out e = exact(1, lat, lon, h);
    EXPECT_FALSE(kept(e)) << e.v[0][2] << " " << e.v[1][2] << " " << e.v[0][4];
    bridged_dropped_by_the_rule += e.v[1][2] != -e.v[0][2];
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(bridged_dropped_by_the_rule, dropped);  // only points on the bridge
}

// Geodetic heights 0 to 1000 km are geocentric altitudes of about -21 to
// +1007 km: the program's grid reaches beyond both, and its heights never
// straddle the 375 km switch of the traces' step degree (a node just below
// and one just above it).
TEST(CgmTables, StandardHeightsCoverEveryGeodeticHeight) {
  const TableGrid g = TableGrid::standard();
  EXPECT_LE(g.heights.front(), -21.5f);
  EXPECT_GE(g.heights.back(), 1007.5f);
  // The step degree of a trace starting at r: (9 / r + 1) + 0.5, truncated.
  const auto degree = [](float h) {
    const float r = (h + 6371.2f) / 6371.2f;
    return int((9.0f / r + 1.0f) + 0.5f);
  };
  int below = 0, above = 0;
  for (float h : g.heights) (degree(h) == 10 ? below : above) += 1;
  EXPECT_GE(below, 4);
  EXPECT_GE(above, 4);
  // The nodes nearest the switch lie within a kilometre of it.
  float last10 = -1e9f, first9 = 1e9f;
  for (float h : g.heights) {
    if (degree(h) == 10) {
      last10 = std::max(last10, h);
    } else {
      first9 = std::min(first9, h);
    }
  }
  EXPECT_LT(first9 - last10, 1.0f);
  EXPECT_EQ(degree(last10), 10);
  EXPECT_EQ(degree(first9), 9);
}

// Across the 375 km switch each side is interpolated among its own nodes:
// on a grid with nodes on both sides, points just below and just above
// agree with the trace as well as points far from it.
TEST(CgmTables, TheStepDegreeSwitchIsNotInterpolatedAcross) {
  static const CgmTables t = [] {
    TableGrid g;
    g.lat_step = 5.0;
    g.lon_step = 5.0;
    g.heights = {-50.0f, 150.0f, 300.0f, 374.7f, 374.9f, 450.0f, 650.0f, 850.0f, 1050.0f};
    return CgmTables::build(model(), g, 5);
  }();
  for (float h : {-21.0f, 374.0f, 374.8f, 375.5f, 1007.0f})
    for (float lat : {50.0f, -45.0f, 65.0f})
      for (float lon : {10.0f, 195.0f}) {
        SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
        Array2<float, 11, 4> df, de;
        df(1, 1) = de(1, 1) = lat;
        df(2, 1) = de(2, 1) = lon;
        df(3, 1) = df(4, 1) = de(3, 1) = de(4, 1) = 0.0f;
        ASSERT_EQ(t.coordinates(model(), 1, h, df), Source::table);
        model().coordinates(1, h, de);
        // Nodes on the points' own latitude and longitude lines: only the
        // height is interpolated, so the agreement is close.
        EXPECT_LT(arc(df(3, 1), df(4, 1), de(3, 1), de(4, 1)), 0.002);
        EXPECT_LT(arc(df(1, 2), df(2, 2), de(1, 2), de(2, 2)), 0.002);
      }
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
