// The low-latitude bridge with its field minima given instead of searched
// (geolow_with_lines), and the fast tables' bridged points that use it: the
// band points whose neighbouring meridians do not share the gap's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <cmath>
#include <cstdint>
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

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

CgmContext context() {
  CgmContext ctx = model().context();
  ctx.nm = 10;
  return ctx;
}

float distance(float h) { return (h + 6371.2f) / 6371.2f; }

// The meridian table after geolow's two passes, made here from geocor: from
// 30 N and from 30 S towards the equator, each pass up to its first
// failure.
struct Passes {
  float lat[61], lon[61];
};
Passes passes(float slor, float rh) {
  Passes p;
  for (int e = 0; e < 61; ++e) p.lat[e] = p.lon[e] = kFill;
  CgmContext ctx = context();
  float dla, dlo, cla, clo, pmi;
  for (int e = 0; e <= 30; ++e) {
    geocor(ctx, float(30 - e), slor, rh, dla, dlo, cla, clo, pmi);
    if (cla > 999.0f) break;
    p.lat[e] = cla;
    p.lon[e] = clo;
  }
  for (int e = 60; e >= 30; --e) {
    geocor(ctx, float(30 - e), slor, rh, dla, dlo, cla, clo, pmi);
    if (cla > 999.0f) break;
    p.lat[e] = cla;
    p.lon[e] = clo;
  }
  return p;
}

struct Answer {
  float clar, clor, rbm, slac, sloc;
};
Answer exact_low(float slar, float slor, float rh) {
  CgmContext ctx = context();
  Answer a{};
  geolow(ctx, slar, slor, rh, a.clar, a.clor, a.rbm, a.slac, a.sloc);
  return a;
}
Answer with_lines(const Passes& p, const LowLatitudeLines& lines, float slar, float slor, float rh) {
  CgmContext ctx = context();
  Answer a{};
  geolow_with_lines(ctx, p.lat, p.lon, lines, slar, slor, rh, a.clar, a.clor, a.rbm, a.slac, a.sloc);
  return a;
}
void expect_same_bits(const Answer& a, const Answer& b) {
  EXPECT_EQ(bits(a.clar), bits(b.clar));
  EXPECT_EQ(bits(a.clor), bits(b.clor));
  EXPECT_EQ(bits(a.rbm), bits(b.rbm));
  EXPECT_EQ(bits(a.slac), bits(b.slac));
  EXPECT_EQ(bits(a.sloc), bits(b.sloc));
}

// Given what geolow's own searches find (the edge lines' minima with the
// edge entries' CGM latitudes as step, the point's own line with 0), the
// bridge is geolow's to the bit; given nothing, it searches them itself.
// The gap found from the passes is geolow's meridian's.
TEST(BridgeWithGivenMinima, TheSearchesOwnValuesGiveGeolowsBits) {
  int compared = 0;
  for (float lon : {5.37f, 75.0f, 218.37f, 303.37f})
    for (float h : {0.0f, 650.0f}) {
      SCOPED_TRACE(testing::Message() << lon << " " << h);
      const float rh = distance(h);
      const Passes p = passes(lon, rh);
      CgmContext ctx = context();
      LowLatitudeMeridian md;
      geolow_meridian(ctx, lon, rh, md);
      LowLatitudeGap gap;
      geolow_gap(p.lat, gap);
      EXPECT_EQ(gap.gap, md.gap);
      EXPECT_EQ(gap.bridged, md.bridged);
      EXPECT_EQ(gap.jcn, md.jcn);
      EXPECT_EQ(gap.jcs, md.jcs);
      if (!gap.bridged) continue;
      EXPECT_EQ(gap.slan, float(91 - gap.jcn));
      EXPECT_EQ(gap.slas, float(91 - gap.jcs));
      LowLatitudeLines lines;
      lines.edges = true;
      lines.edge_nobm = !geolow_line_minimum(ctx, p.lat[gap.jcn - 61], gap.slan, lon, rh, lines.rlan) ||
                        !geolow_line_minimum(ctx, p.lat[gap.jcs - 61], gap.slas, lon, rh, lines.rlas);
      EXPECT_EQ(lines.edge_nobm, md.edge_nobm);
      for (float lat = gap.slan + 1.6f; lat >= gap.slas - 1.6f; lat -= 2.3f) {
        SCOPED_TRACE(lat);
        const Answer want = exact_low(lat, lon, rh);
        expect_same_bits(with_lines(p, LowLatitudeLines{}, lat, lon, rh), want);
        LowLatitudeLines given = lines;
        given.own = geolow_own_line(ctx, lat, lon, rh, given.rbm, given.slac, given.sloc);
        expect_same_bits(with_lines(p, given, lat, lon, rh), want);
        ++compared;
      }
    }
  EXPECT_GT(compared, 0);
}

// The given minima decide the ramps: with both minima at a whole degree x
// inside the gap the two ramps reach CGM latitude 0 exactly at x, and the
// point at x gets 0 whatever its own search would have said; the own line
// given is what the point reports.  With an edge line said to have no
// minimum the bridge is the straight line and the line's values fills.
TEST(BridgeWithGivenMinima, GivenMinimaPlaceTheZeroAndGivenOwnLineIsReported) {
  const float lon = 303.37f, rh = distance(320.0f);
  const Passes p = passes(lon, rh);
  LowLatitudeGap gap;
  geolow_gap(p.lat, gap);
  ASSERT_TRUE(gap.bridged);
  ASSERT_GE(gap.jcs - gap.jcn, 4);
  const float rnlat = p.lat[gap.jcn - 61], rslat = p.lat[gap.jcs - 61];
  for (int x = int(gap.slas) + 1; x <= int(gap.slan) - 1; ++x) {
    SCOPED_TRACE(x);
    LowLatitudeLines lines;
    lines.edges = true;
    lines.rlan = lines.rlas = float(x);
    lines.own = true;
    lines.rbm = 1.0625f;
    lines.slac = -12.5f;
    lines.sloc = 301.25f;
    const Answer zero = with_lines(p, lines, float(x), lon, rh);
    EXPECT_NEAR(zero.clar, 0.0f, 1e-5f);
    EXPECT_EQ(zero.rbm, 1.0625f);
    EXPECT_EQ(zero.slac, -12.5f);
    EXPECT_EQ(zero.sloc, 301.25f);
    // Half a degree on either side: half of the ramp's step of that side.
    const Answer north = with_lines(p, lines, float(x) + 0.5f, lon, rh);
    EXPECT_NEAR(north.clar, 0.5 * rnlat / (gap.slan - float(x)), 1e-4);
    const Answer south = with_lines(p, lines, float(x) - 0.5f, lon, rh);
    EXPECT_NEAR(south.clar, 0.5 * rslat / (float(x) - gap.slas), 1e-4);
  }
  // No minimum on an edge line: the straight line between the edges.
  LowLatitudeLines nobm;
  nobm.edges = true;
  nobm.edge_nobm = true;
  nobm.own = true;
  nobm.rbm = 1.0625f;
  const float lat = gap.slan - 1.0f;
  const Answer line = with_lines(p, nobm, lat, lon, rh);
  EXPECT_NEAR(line.clar, rnlat + (rslat - rnlat) / float(gap.jcs - gap.jcn), 1e-4);
  EXPECT_EQ(line.rbm, kFill);
  EXPECT_EQ(line.slac, kFill);
  EXPECT_EQ(line.sloc, kFill);
}

struct Out {
  float v[2][5];
  Source source;
};
Out forward(bool fast, float lat, float lon, float h) {
  Array2<float, 11, 4> dat;
  dat(1, 1) = lat;
  dat(2, 1) = lon;
  dat(3, 1) = dat(4, 1) = 0.0f;
  Out o;
  o.source = Source::exact_untrusted;
  if (fast)
    o.source = band_tables().coordinates(model(), 1, h, dat);
  else
    model().coordinates(1, h, dat);
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 5; ++r) o.v[p][r] = dat(r + 1, p + 1);
  return o;
}

// Whether the columns of the table around lon (the four meridians of the
// stencil at both heights) disagree on the gap's edges: then the band's
// interpolation cannot answer and the bridged point's path runs.
bool columns_differ(float lon) {
  const int j0 = int(std::floor(lon));
  int jcn = -1, jcs = -1;
  bool differ = false;
  for (int j = j0 - 1; j <= j0 + 2; ++j)
    for (float h : {300.0f, 340.0f}) {
      CgmContext ctx = context();
      LowLatitudeMeridian md;
      geolow_meridian(ctx, float((j + 360) % 360), distance(h), md);
      if (jcn >= 0 && (md.jcn != jcn || md.jcs != jcs)) differ = true;
      jcn = md.jcn;
      jcs = md.jcs;
    }
  return differ;
}

// Band points whose columns differ in the gap's edges, just inside both
// edges and in the middle of the gap: the plain trace fails there, and the
// answer is the exact path's bridge with the edge lines' minima and the own
// line from the columns (Source::table), or, where the tables cannot tell,
// with the exact searches (Source::table_traced, the exact bits).  Within
// the band's worst over the sphere (0.035 degree measured over 20,000
// points) with margin: 0.05 degree for the point and the conjugate point,
// the same fills, the summit within 0.005 Earth radii, the conjugate on
// hundredths as the driver rounds it.
TEST(CgmTablesBridge, BridgedPointsFollowTheExactBridge) {
  int from_table = 0, traced = 0;
  for (float lon : {5.37f, 21.37f, 29.37f, 96.37f, 98.37f, 121.37f, 214.37f, 303.37f, 311.37f,
                    320.37f, 345.37f}) {
    if (!columns_differ(lon)) continue;
    for (float h : {305.0f, 320.0f, 335.0f}) {
      const float rh = distance(h);
      CgmContext ctx = context();
      LowLatitudeMeridian md;
      geolow_meridian(ctx, lon, rh, md);
      if (!md.bridged) continue;
      const float slan = float(91 - md.jcn), slas = float(91 - md.jcs);
      for (float lat : {slan - 0.4f, slas + 0.4f, (slan + slas) / 2.0f + 0.3f}) {
        SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
        float dla, dlo, cla, clo, pmi;
        geocor(ctx, lat, lon, rh, dla, dlo, cla, clo, pmi);
        if (cla <= 999.0f) continue;  // the plain path's strip
        const Out e = forward(false, lat, lon, h);
        const Out f = forward(true, lat, lon, h);
        if (f.source == Source::table_traced) {
          ++traced;
          for (int q = 0; q < 2; ++q)
            for (int r = 0; r < 5; ++r) EXPECT_EQ(bits(f.v[q][r]), bits(e.v[q][r])) << q << r;
          continue;
        }
        ASSERT_EQ(f.source, Source::table);
        ++from_table;
        for (int q = 0; q < 2; ++q)
          for (int r = 0; r < 5; ++r) EXPECT_EQ(f.v[q][r] == kFill, e.v[q][r] == kFill) << q << r;
        if (e.v[0][2] != kFill) {
          EXPECT_LT(arc(f.v[0][2], f.v[0][3], e.v[0][2], e.v[0][3]), 0.05);
        }
        if (e.v[1][0] != kFill) {
          EXPECT_LT(arc(f.v[1][0], f.v[1][1], e.v[1][0], e.v[1][1]), 0.05);
          // On hundredths, to the float's resolution (1.5e-3 of a
          // hundredth from 256 degrees on).
          EXPECT_NEAR(f.v[1][0] * 100.0, std::round(f.v[1][0] * 100.0), 1e-3);
          EXPECT_NEAR(f.v[1][1] * 100.0, std::round(f.v[1][1] * 100.0), 2e-3);
        }
        if (e.v[1][2] != kFill) {
          EXPECT_LT(arc(f.v[1][2], f.v[1][3], e.v[1][2], e.v[1][3]), 0.05);
        }
        if (e.v[0][4] != kFill) {
          EXPECT_NEAR(f.v[0][4], e.v[0][4], 0.005);
        }
      }
    }
  }
  // Both ways occur among these points.
  EXPECT_GT(from_table, 0);
  EXPECT_GT(traced, 0);
}

// A band point that the band's interpolation does not answer (the own
// lines of its columns do not reach it), whose own edge lines' minima put
// the zero of the ramps within a few thousandths of a degree of a whole
// number of degrees from both edges: the minima interpolated among the
// columns could give either number of ramp entries, so the tables do not
// decide; the point is traced with the exact searches and has the exact
// bits.
TEST(CgmTablesBridge, NearARampDecisionThePointIsTraced) {
  const float lon = 218.37f, lat = -1.7f, h = 320.0f, rh = distance(h);
  const Passes p = passes(lon, rh);
  LowLatitudeGap gap;
  geolow_gap(p.lat, gap);
  ASSERT_TRUE(gap.bridged);
  CgmContext ctx = context();
  float rlan = 0, rlas = 0;
  ASSERT_TRUE(geolow_line_minimum(ctx, p.lat[gap.jcn - 61], gap.slan, lon, rh, rlan));
  ASSERT_TRUE(geolow_line_minimum(ctx, p.lat[gap.jcs - 61], gap.slas, lon, rh, rlas));
  const float rla = (rlan + rlas) / 2.0f;
  const auto off_whole = [](float x) { return std::fabs(x - std::round(x)); };
  ASSERT_LT(off_whole(gap.slan - rla), 0.01f);
  ASSERT_LT(off_whole(gap.slas - rla), 0.01f);
  const Out e = forward(false, lat, lon, h);
  const Out f = forward(true, lat, lon, h);
  EXPECT_EQ(f.source, Source::table_traced);
  for (int q = 0; q < 2; ++q)
    for (int r = 0; r < 5; ++r) EXPECT_EQ(bits(f.v[q][r]), bits(e.v[q][r])) << q << r;
}

}  // namespace
}  // namespace kolve

namespace kolve {
namespace {

// Band points where the plain stencil is mixed but the plain trace at the
// point succeeds: the point's own values are the trace's bits, and its
// conjugate, which the exact path traces down from the opposite CGM
// latitude, comes from the inverse table at (-cgm_lat, cgm_lon), with the
// L of the trace's formula for that latitude (the exact path's bits).  On
// this table's 5-degree latitude grid the inverse interpolates coarsely,
// but within the worst, 0.05 degree (0.013 measured here).
TEST(CgmTablesBridge, PlainBandPointsTakeTheConjugateFromTheInverseTable) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    const float lat = float(-25.0 + 50.0 * u(rng)), lon = float(360.0 * u(rng));
    const float h = float(300.0 + 40.0 * u(rng));
    SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
    const Out f = forward(true, lat, lon, h);
    if (f.source != Source::table || f.v[1][2] != -f.v[0][2]) continue;  // bridged
    CgmContext ctx = context();
    float dla, dlo, cla, clo, pmi;
    geocor(ctx, lat, lon, distance(h), dla, dlo, cla, clo, pmi);
    if (!(cla <= 999.0f) || std::fabs(cla) > 20.0f) continue;
    const Out e = forward(false, lat, lon, h);
    // Points of the plain table interpolate the point too: not these.
    if (bits(f.v[0][2]) != bits(e.v[0][2])) continue;
    for (int r = 0; r < 5; ++r) EXPECT_EQ(bits(f.v[0][r]), bits(e.v[0][r])) << r;
    EXPECT_EQ(bits(f.v[1][2]), bits(e.v[1][2]));
    EXPECT_EQ(bits(f.v[1][3]), bits(e.v[1][3]));
    EXPECT_EQ(bits(f.v[1][4]), bits(e.v[1][4]));
    ASSERT_NE(e.v[1][0], kFill);
    const double d = arc(f.v[1][0], f.v[1][1], e.v[1][0], e.v[1][1]);
    EXPECT_LT(d, 0.05);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}


// Plain band points near the dipole equator whose conjugate the inverse
// table cannot give: the exact path traces it down (corgeo) and, where the
// plain trace fails at the place found, checks it by the bridge there
// (does its CGM latitude come back within a degree?).  The tables answer
// that check on the place's own meridian table from the columns and its
// traced pass ends, and run the exact path's whole meridian table only
// near the degree's limit: the verdict, and so every value of the point
// and its conjugate, is the exact path's, bit for bit.
TEST(CgmTablesBridge, PlainBandPointsCheckTheirTracedConjugateAsTheExactPath) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int checked = 0, bridged_place = 0, rejected = 0;
  for (int i = 0; i < 30000 && checked < 400; ++i) {
    const float lat = float(-20.0 + 40.0 * u(rng)), lon = float(360.0 * u(rng));
    const float h = float(300.0 + 40.0 * u(rng));
    CgmContext ctx = context();
    float dla, dlo, cla, clo, pmi;
    geocor(ctx, lat, lon, distance(h), dla, dlo, cla, clo, pmi);
    if (!(cla <= 999.0f) || std::fabs(cla) > 3.0f) continue;
    const Out f = forward(true, lat, lon, h);
    if (f.source != Source::exact_untrusted) continue;  // conjugate from the inverse table
    SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
    const Out e = forward(false, lat, lon, h);
    for (int q = 0; q < 2; ++q)
      for (int r = 0; r < 5; ++r) EXPECT_EQ(bits(f.v[q][r]), bits(e.v[q][r])) << q << r;
    ++checked;
    if (e.v[1][0] == kFill) {
      ++rejected;
    } else {
      float sla = e.v[1][0], slo = e.v[1][1], a, b, c2, d2, p2;
      geocor(ctx, sla, slo, distance(h), a, b, c2, d2, p2);
      if (c2 > 999.0f) ++bridged_place;
    }
  }
  // 400 such points, 13 of them checked on the bridge, 8 rejected.
  EXPECT_EQ(checked, 400);
  // The check on the bridge both keeps and rejects conjugates here.
  EXPECT_GT(bridged_place, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace kolve
