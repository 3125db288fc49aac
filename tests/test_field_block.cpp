// The block synthesis (FieldModel::field_block) against field(), point by
// point and bit for bit, in every form this processor runs: degree-13 sets
// of both generations and a degree-10 one, points anywhere from the poles to
// far out, block lengths around the lane widths, and the non-finite inputs
// and the geocentre, whose NaN must be field()'s own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainfield/model.h"

namespace kolve {
namespace {

struct Points {
  std::vector<float> lat, lon, height;
  void add(float a, float o, float h) {
    lat.push_back(a);
    lon.push_back(o);
    height.push_back(h);
  }
  std::size_t size() const { return lat.size(); }
};

// n random points over the globe and the heights the program accepts, with
// the awkward ones first: poles, the date line, far longitudes, the lowest
// and highest heights, -0.0, and (when special) non-finite values and the
// geocentre (a geodetic latitude of 90 and a height of minus the polar
// radius puts the point at r = 0).
Points make_points(std::size_t n, bool special) {
  Points p;
  p.add(90.0f, 0.0f, 0.0f);
  p.add(-90.0f, 123.0f, 300.0f);
  p.add(0.0f, -180.0f, -100.0f);
  p.add(-0.0f, 360.0f, 1.0e6f);
  p.add(45.5f, -1000.0f, 20000.0f);
  p.add(-11.95f, 283.13f, 300.0f);
  if (special) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    p.add(nan, 10.0f, 0.0f);
    p.add(10.0f, nan, 0.0f);
    p.add(10.0f, 10.0f, nan);
    p.add(inf, 10.0f, 0.0f);
    p.add(10.0f, -inf, 0.0f);
    p.add(10.0f, 10.0f, inf);
    p.add(90.0f, 0.0f, -6356.7523f);
  }
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f), lon(-360.0f, 720.0f),
      low(-100.0f, 2000.0f), high(2000.0f, 1.0e5f);
  while (p.size() < n) p.add(lat(rng), lon(rng), p.size() % 5 == 0 ? high(rng) : low(rng));
  p.lat.resize(n);
  p.lon.resize(n);
  p.height.resize(n);
  return p;
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

struct Form {
  SynthesisForm form;
  const char* name;
};
const Form kForms[] = {{SynthesisForm::automatic, "automatic"},
                       {SynthesisForm::scalar, "scalar"},
                       {SynthesisForm::avx2, "avx2"},
                       {SynthesisForm::avx512, "avx512"}};

TEST(FieldBlock, EveryFormGivesTheBitsOfFieldAtEveryPoint) {
  struct Set {
    Generation gen;
    float year;
    int degree;
  } sets[] = {{Generation::legacy, 2016.6f, 13},
              {Generation::igrf14, 2026.5f, 13},
              {Generation::legacy, 1965.3f, 10}};
  // Lengths below, at and around the lane widths, and a long block.
  const std::size_t lengths[] = {1, 7, 8, 15, 16, 17, 33, 2000};
  int forms_run = 0;
  for (const Set& s : sets) {
    const auto m = FieldModel::create(s.gen, KOLVE_DATA_DIR, s.year);
    ASSERT_EQ(m->degree(), s.degree);
    for (const Form& f : kForms) {
      if (!synthesis_form_available(f.form)) {
        std::printf("form %s not available on this processor: not checked\n", f.name);
        continue;
      }
      ++forms_run;
      for (const std::size_t n : lengths) {
        const Points p = make_points(n, n >= 16);
        std::vector<float> bn(n), be(n), bd(n), ba(n);
        m->field_block(p.lat, p.lon, p.height, bn, be, bd, ba, f.form);
        for (std::size_t i = 0; i < n; ++i) {
          const FieldComponents want = m->field(p.lat[i], p.lon[i], p.height[i]);
          SCOPED_TRACE(std::string(f.name) + " year " + std::to_string(s.year) + " n " +
                       std::to_string(n) + " point " + std::to_string(i) + " (" +
                       std::to_string(p.lat[i]) + ", " + std::to_string(p.lon[i]) + ", " +
                       std::to_string(p.height[i]) + ")");
          ASSERT_EQ(bits(bn[i]), bits(want.north));
          ASSERT_EQ(bits(be[i]), bits(want.east));
          ASSERT_EQ(bits(bd[i]), bits(want.down));
          ASSERT_EQ(bits(ba[i]), bits(want.total));
        }
      }
    }
  }
  EXPECT_GE(forms_run, 6);  // automatic and scalar run everywhere
}

// A point's value does not depend on the other points of its block (alone
// and in a block of 40 it has the same bits), and the strength is that of
// the components (a double-precision check).
TEST(FieldBlock, APointsValueDoesNotDependOnItsBlock) {
  const auto m = FieldModel::create(Generation::igrf14, KOLVE_DATA_DIR, 2020.0f);
  const Points p = make_points(40, false);
  std::vector<float> bn(40), be(40), bd(40), ba(40);
  m->field_block(p.lat, p.lon, p.height, bn, be, bd, ba);
  for (std::size_t i = 0; i < 40; i += 13) {
    float n1, e1, d1, a1;
    m->field_block(std::span(&p.lat[i], 1), std::span(&p.lon[i], 1), std::span(&p.height[i], 1),
                   std::span(&n1, 1), std::span(&e1, 1), std::span(&d1, 1), std::span(&a1, 1));
    EXPECT_EQ(bits(n1), bits(bn[i]));
    EXPECT_EQ(bits(a1), bits(ba[i]));
    const double total = std::sqrt(double(bn[i]) * bn[i] + double(be[i]) * be[i] +
                                   double(bd[i]) * bd[i]);
    EXPECT_NEAR(ba[i], total, 1e-6 * total);
    EXPECT_GT(ba[i], 0.0f);
  }
  // An empty block is nothing to do.
  m->field_block({}, {}, {}, {}, {}, {}, {});
}

TEST(FieldBlock, SpansOfDifferentSizesAreRefused) {
  const auto m = FieldModel::create(Generation::legacy, KOLVE_DATA_DIR, 2016.6f);
  std::vector<float> in(4, 10.0f), out(4), short_out(3);
  EXPECT_THROW(m->field_block(in, in, in, out, out, short_out, out), std::invalid_argument);
  std::vector<float> short_in(3, 10.0f);
  EXPECT_THROW(m->field_block(in, short_in, in, out, out, out, out), std::invalid_argument);
  for (const Form& f : kForms) {
    if (!synthesis_form_available(f.form)) {
      EXPECT_THROW(m->field_block(in, in, in, out, out, out, out, f.form), std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace kolve
