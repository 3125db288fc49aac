// Tables of the exact coordinates-only CGM trace and their interpolation.
#include "cgmtables/cgm_tables.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/detail/angles.h"
#include "cgm/geocor.h"

namespace kolve::cgmtables {

namespace {

constexpr float kRe = 6371.2f;       // radius of the trace's sphere, km
constexpr float kMaxL = 16.0f;       // L from here on is a fill
constexpr float kLMargin = 0.05f;    // L this close to kMaxL: traced exactly
constexpr int kFwdComps = 7;         // cgm x, y, z, u; conjugate x, y, z
constexpr int kInvComps = 3;         // geocentric x, y, z
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

void unit_vector(float lat, float lon, float* v) {
  const double la = double(lat) * kDeg, lo = double(lon) * kDeg;
  v[0] = float(std::cos(la) * std::cos(lo));
  v[1] = float(std::cos(la) * std::sin(lo));
  v[2] = float(std::sin(la));
}

// Latitude and east longitude (0 to 360), degrees, of a direction.
void direction_angles(double x, double y, double z, double& lat, double& lon) {
  lat = std::atan2(z, std::hypot(x, y)) / kDeg;
  lon = std::atan2(y, x) / kDeg;
  if (lon < 0.0) lon += 360.0;
  if (lon >= 360.0) lon -= 360.0;
}

// Catmull-Rom weights of the nodes -1, 0, 1, 2 at t in [0, 1].
void cubic_weights(double t, double* w) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = 0.5 * (-t3 + 2.0 * t2 - t);
  w[1] = 0.5 * (3.0 * t3 - 5.0 * t2 + 2.0);
  w[2] = 0.5 * (-3.0 * t3 + 4.0 * t2 + t);
  w[3] = 0.5 * (t3 - t2);
}

// The trace's own L of a CGM latitude: that of geocor (point) and, with the
// clamp of sin^2 and the cut at 100, that of corgeo (a point traced down
// from its CGM position); the 16 Earth radii cut of the driver after both.
float geocor_raw_l(float cla, float rh) {
  const float ssla = (90.0f - cla) * kCgmDegToRad;
  const float sn = std::sin(ssla);
  return rh / (sn * sn);
}
float corgeo_raw_l(float cla, float rh) {
  const float col = (90.0f - cla) * kCgmDegToRad;
  const float sn = std::sin(col);
  float sn2 = sn * sn;
  if (sn2 < 3.0e-9f) sn2 = 3.0e-9f;
  const float pmi = rh / sn2;
  return pmi > 99.999f ? cgm_fill : pmi;
}
float cut(float pmi) { return pmi >= kMaxL ? cgm_fill : pmi; }
// L so near the cut that an interpolated latitude could put it on the
// other side.
bool near_cut(float l) { return std::fabs(l - kMaxL) < kLMargin; }

}  // namespace

struct CgmTables::Data {
  std::vector<float> fwd;             // kFwdComps per node
  std::vector<std::uint8_t> fwd_kind;
  std::vector<float> inv;             // kInvComps per node
  std::vector<std::uint8_t> inv_kind;
};

CgmTables::CgmTables() : data_(std::make_unique<Data>()) {}
CgmTables::~CgmTables() = default;
CgmTables::CgmTables(CgmTables&&) noexcept = default;
CgmTables& CgmTables::operator=(CgmTables&&) noexcept = default;

TableGrid TableGrid::standard() {
  TableGrid g;
  g.lat_step = 1.0;
  g.lon_step = 1.0;
  // Geodetic heights 0 to 1000 km are geocentric altitudes of about -21 to
  // +1007 km (the ellipsoid lies inside the 6371.2 km sphere near the poles
  // and outside it near the equator): nodes from -50 to 1050 km cover both
  // and the plain geocentric 0 to 1000 km.
  for (int h = -50; h <= 1050; h += 100) g.heights.push_back(float(h));
  return g;
}

namespace {
void check_grid(const TableGrid& g, int& nlat, int& nlon) {
  const auto whole = [](double q, int& n) {
    n = int(std::lround(q));
    return std::isfinite(q) && n >= 2 && std::fabs(q - n) < 1e-9 * q;
  };
  if (!(g.lat_step > 0.0) || !whole(180.0 / g.lat_step, nlat))
    throw std::invalid_argument("table grid: 180 / lat_step must be a whole number");
  if (!(g.lon_step > 0.0) || !whole(360.0 / g.lon_step, nlon) || nlon % 2 != 0 || nlon < 4)
    throw std::invalid_argument("table grid: 360 / lon_step must be an even whole number");
  nlat += 1;  // both poles are nodes
  if (g.heights.empty()) throw std::invalid_argument("table grid: no heights");
  for (std::size_t k = 0; k < g.heights.size(); ++k) {
    if (!std::isfinite(g.heights[k]) || g.heights[k] < -100.0f ||
        (k > 0 && !(g.heights[k] > g.heights[k - 1])))
      throw std::invalid_argument("table grid: heights must increase, from -100 km on");
  }
}
}  // namespace

CgmTables CgmTables::build(const CgmModel& model, const TableGrid& grid, int threads,
                           const BuildProgress& progress) {
  CgmTables t;
  check_grid(grid, t.nlat_, t.nlon_);
  if (threads < 1) throw std::invalid_argument("table build: at least one thread");
  t.generation_ = model.generation();
  t.year_ = model.year();
  t.grid_ = grid;
  const int nh = int(grid.heights.size());
  const std::size_t nodes = std::size_t(nh) * t.nlat_ * t.nlon_;
  Data& d = *t.data_;
  d.fwd.assign(nodes * kFwdComps, 0.0f);
  d.fwd_kind.assign(nodes, kOther);
  d.inv.assign(nodes * kInvComps, 0.0f);
  d.inv_kind.assign(nodes, kFill);

  // One task: a row of constant latitude at one height, of one table.
  const std::size_t rows = std::size_t(nh) * t.nlat_;
  const std::size_t tasks = 2 * rows;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const int nlat = t.nlat_, nlon = t.nlon_;

  const auto row = [&](std::size_t task) {
    const bool inverse = task >= rows;
    const std::size_t r = inverse ? task - rows : task;
    const int k = int(r / nlat), i = int(r % nlat);
    const float hi = grid.heights[k];
    const float rh = (hi + kRe) / kRe;  // as the trace's driver
    const float lat = float(-90.0 + i * grid.lat_step);
    for (int j = 0; j < nlon; ++j) {
      const std::size_t n = (std::size_t(k) * nlat + i) * nlon + j;
      const float lon = float(j * grid.lon_step);
      CgmContext ctx = model.context();
      ctx.nm = 10;
      float dla = 0, dlo = 0;
      if (!inverse) {
        // The point by geocor, its conjugate by corgeo from the opposite
        // CGM latitude: the plain path of the driver.
        float slar = lat, slor = lon, clar = 0, clor = 0, pmr = 0;
        if (std::fabs(slar) == 90.0f) slor = 360.0f;
        geocor(ctx, slar, slor, rh, dla, dlo, clar, clor, pmr);
        if (!(clar <= 999.0f)) continue;  // low-latitude bridge: kOther
        float slac = cgm_fill, sloc = cgm_fill, pmc = 0;
        corgeo(ctx, slac, sloc, rh, dla, dlo, -clar, clor, pmc);
        if (!(slac <= 999.0f)) continue;
        float* v = &d.fwd[n * kFwdComps];
        unit_vector(clar, clor, v);
        const double c = std::cos(double(clar) * kDeg);
        v[3] = float(c * c);
        unit_vector(slac, sloc, v + 4);
        d.fwd_kind[n] = clar < 0.0f ? kGoodSouth : kGood;
      } else {
        float clar = lat, clor = lon, slar = 0, slor = 0, pmr = 0;
        if (std::fabs(clar) == 90.0f) clor = 360.0f;
        corgeo(ctx, slar, slor, rh, dla, dlo, clar, clor, pmr);
        if (!(slar <= 999.0f)) continue;  // kFill
        unit_vector(slar, slor, &d.inv[n * kInvComps]);
        d.inv_kind[n] = kGood;
      }
    }
  };

  std::mutex error_lock;
  std::exception_ptr error;
  std::mutex progress_lock;
  const auto work = [&](bool reporting) {
    try {
      for (std::size_t task; (task = next.fetch_add(1)) < tasks;) {
        row(task);
        const std::size_t now = done.fetch_add(1) + 1;
        if (reporting && progress) {
          std::lock_guard<std::mutex> g(progress_lock);
          progress(now * nlon, tasks * nlon);
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> g(error_lock);
      if (!error) error = std::current_exception();
      next = tasks;
    }
  };
  // The calling thread only waits (and reports); the trace at the nodes
  // reports to no sink, so nothing of it reaches the caller.
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w) pool.emplace_back(work, w == 0);
  for (auto& th : pool) th.join();
  if (error) std::rethrow_exception(error);
  if (progress) progress(tasks * nlon, tasks * nlon);
  return t;
}

namespace {

// The stencil of a point on one height plane: 16 node offsets within the
// plane and their weights.
struct Stencil {
  std::size_t off[16];
  double w[16];
};

void make_stencil(double lat, double lon, const TableGrid& g, int nlat, int nlon, Stencil& s) {
  double fi = (lat + 90.0) / g.lat_step;
  int i0 = int(std::floor(fi));
  if (i0 > nlat - 2) i0 = nlat - 2;
  if (i0 < 0) i0 = 0;
  double wl[4], wo[4];
  cubic_weights(fi - i0, wl);
  double lo = std::fmod(lon, 360.0);
  if (lo < 0.0) lo += 360.0;
  double fj = lo / g.lon_step;
  int j0 = int(std::floor(fj));
  if (j0 >= nlon) j0 -= nlon;
  cubic_weights(fj - std::floor(fj), wo);
  int m = 0;
  for (int a = 0; a < 4; ++a) {
    int i = i0 - 1 + a;
    int shift = 0;
    // Across a pole: the node reflected about it, on the opposite meridian.
    if (i < 0) {
      i = -i;
      shift = nlon / 2;
    } else if (i > nlat - 1) {
      i = 2 * (nlat - 1) - i;
      shift = nlon / 2;
    }
    for (int b = 0; b < 4; ++b) {
      int j = (j0 - 1 + b + shift) % nlon;
      if (j < 0) j += nlon;
      s.off[m] = std::size_t(i) * nlon + j;
      s.w[m] = wl[a] * wo[b];
      ++m;
    }
  }
}

// Lagrange weights in height: the (up to) four heights around hi.
int height_weights(const std::vector<float>& h, float hi, int& k0, double* w) {
  const int n = int(h.size());
  const int m = n < 4 ? n : 4;
  int k = 0;
  while (k + 1 < n - 1 && hi >= h[k + 1]) ++k;  // h[k] <= hi < h[k+1]
  k0 = k - 1;
  if (k0 > n - m) k0 = n - m;
  if (k0 < 0) k0 = 0;
  for (int a = 0; a < m; ++a) {
    double p = 1.0;
    for (int b = 0; b < m; ++b)
      if (b != a) p *= (double(hi) - h[k0 + b]) / (double(h[k0 + a]) - h[k0 + b]);
    w[a] = p;
  }
  return m;
}

// Interpolates `comps` components of a table at a stencil; returns the
// common kind of all its nodes, or kOther when they differ.
std::uint8_t interpolate(const std::vector<float>& val, const std::vector<std::uint8_t>& kind,
                         int comps, std::size_t plane, const Stencil& s, int k0, int m,
                         const double* wh, double* out) {
  for (int c = 0; c < comps; ++c) out[c] = 0.0;
  const std::uint8_t first = kind[std::size_t(k0) * plane + s.off[0]];
  for (int a = 0; a < m; ++a) {
    const std::size_t base = std::size_t(k0 + a) * plane;
    for (int q = 0; q < 16; ++q) {
      const std::size_t n = base + s.off[q];
      if (kind[n] != first) return CgmTables::kOther;
      const double w = wh[a] * s.w[q];
      const float* v = &val[n * comps];
      for (int c = 0; c < comps; ++c) out[c] += w * v[c];
    }
  }
  return first;
}

void fill_rest(Array2<float, 11, 4>& dat) {
  for (int j = 1; j <= 4; ++j)
    for (int i = (j <= 2 ? 6 : 1); i <= 11; ++i)
      dat(i, j) = (i == 6 || i == 8) ? cgm_fill_field : i == 11 ? cgm_fill_time : cgm_fill;
}

}  // namespace

Source CgmTables::coordinates(const CgmModel& model, int icor, float hi,
                              Array2<float, 11, 4>& dat, LowLatitudeCache* low) const {
  if (model.generation() != generation_ || model.year() != year_)
    throw std::invalid_argument("CGM tables: the model is not the tables' generation and year");
  const auto exact = [&](Source why) {
    model.coordinates(icor, hi, dat, low);
    return why;
  };
  if (!(hi >= grid_.heights.front() && hi <= grid_.heights.back()))
    return exact(Source::exact_height);
  const int li = icor == 1 ? 1 : 3;  // rows of the given latitude, longitude
  float lat = dat(li, 1), lon = dat(li + 1, 1);
  if (!(lat <= 999.0f) || !std::isfinite(lat) || !std::isfinite(lon))
    return exact(Source::exact_untrusted);
  // The folding of the driver, in its order.
  if (lat > 90.0f) lat = 180.0f - lat;
  if (lat < -90.0f) lat = -180.0f - lat;
  if (lon > 360.0f) lon = lon - 360.0f;
  if (lon < -360.0f) lon = lon + 360.0f;
  if (!(std::fabs(lat) <= 90.0f)) return exact(Source::exact_untrusted);

  const float rh = (hi + kRe) / kRe;
  const std::size_t plane = std::size_t(nlat_) * nlon_;
  double wh[4];
  int k0 = 0;
  const int m = height_weights(grid_.heights, hi, k0, wh);
  Stencil s;
  const Data& d = *data_;

  if (icor == 1) {
    make_stencil(lat, lon, grid_, nlat_, nlon_, s);
    double v[kFwdComps];
    const std::uint8_t kind = interpolate(d.fwd, d.fwd_kind, kFwdComps, plane, s, k0, m, wh, v);
    if (kind != kGood && kind != kGoodSouth) return exact(Source::exact_untrusted);
    double vlat = 0, vlon = 0;
    direction_angles(v[0], v[1], v[2], vlat, vlon);
    double cla = vlat;
    if (std::fabs(vlat) < 45.0) {
      // Low CGM latitudes from u = cos^2(cgm_lat), smooth to the band edge.
      const double u = v[3] < 0.0 ? 0.0 : v[3] > 1.0 ? 1.0 : v[3];
      cla = std::acos(std::sqrt(u)) / kDeg;
      if (kind == kGoodSouth) cla = -cla;
    }
    const float clar = float(cla), clor = float(vlon);
    const float raw_r = geocor_raw_l(clar, rh), raw_c = corgeo_raw_l(-clar, rh);
    if (near_cut(raw_r) || near_cut(raw_c)) return exact(Source::exact_untrusted);
    const float pmr = cut(raw_r), pmc = cut(raw_c);
    double slac = 0, sloc = 0;
    direction_angles(v[4], v[5], v[6], slac, sloc);
    dat(1, 1) = lat;
    dat(2, 1) = lon;
    dat(3, 1) = clar;
    dat(4, 1) = clor;
    dat(5, 1) = pmr;
    dat(1, 2) = float(slac);
    dat(2, 2) = float(sloc);
    dat(3, 2) = -clar;
    dat(4, 2) = clor;
    dat(5, 2) = pmc;
    fill_rest(dat);
    return Source::table;
  }

  // Inverse: the point at (lat, lon), its conjugate at (-lat, lon), both in
  // the inverse table; the CGM equator itself is the trace's (its warning).
  if (std::fabs(lat) < 0.1f) return exact(Source::exact_untrusted);
  const float clor = std::fabs(lat) == 90.0f ? 360.0f : lon;
  float geo[2][2];
  bool filled[2];
  for (int p = 0; p < 2; ++p) {
    const float cl = p == 0 ? lat : -lat;
    make_stencil(cl, clor, grid_, nlat_, nlon_, s);
    double v[kInvComps];
    const std::uint8_t kind = interpolate(d.inv, d.inv_kind, kInvComps, plane, s, k0, m, wh, v);
    if (kind == kOther) return exact(Source::exact_untrusted);
    filled[p] = kind == kFill;
    double a = 0, b = 0;
    if (!filled[p]) direction_angles(v[0], v[1], v[2], a, b);
    geo[p][0] = filled[p] ? cgm_fill : float(a);
    geo[p][1] = filled[p] ? cgm_fill : float(b);
    if (!filled[p] && near_cut(corgeo_raw_l(cl, rh))) return exact(Source::exact_untrusted);
  }
  dat(3, 1) = lat;
  dat(4, 1) = lon;
  dat(1, 1) = geo[0][0];
  dat(2, 1) = geo[0][1];
  dat(5, 1) = filled[0] ? cgm_fill : cut(corgeo_raw_l(lat, rh));
  dat(1, 2) = geo[1][0];
  dat(2, 2) = geo[1][1];
  dat(3, 2) = -lat;
  dat(4, 2) = clor;
  dat(5, 2) = filled[1] ? cgm_fill : cut(corgeo_raw_l(-lat, rh));
  fill_rest(dat);
  return Source::table;
}

// ---- Bytes ------------------------------------------------------------------

namespace {
template <class T>
void put(std::string& s, const T& v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
void put_vec(std::string& s, const std::vector<T>& v) {
  s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}
struct Reader {
  const std::string& s;
  std::size_t pos = 0;
  template <class T>
  T get() {
    T v;
    need(sizeof v);
    std::memcpy(&v, s.data() + pos, sizeof v);
    pos += sizeof v;
    return v;
  }
  template <class T>
  void get_vec(std::vector<T>& v, std::size_t n) {
    need(n * sizeof(T));
    v.resize(n);
    std::memcpy(v.data(), s.data() + pos, n * sizeof(T));
    pos += n * sizeof(T);
  }
  void need(std::size_t n) {
    if (s.size() - pos < n) throw std::runtime_error("CGM tables: content cut short");
  }
};
}  // namespace

std::string CgmTables::to_bytes() const {
  std::string s;
  put(s, std::int32_t(generation_));
  put(s, std::int32_t(year_));
  put(s, grid_.lat_step);
  put(s, grid_.lon_step);
  put(s, std::uint32_t(grid_.heights.size()));
  put_vec(s, grid_.heights);
  put(s, std::int32_t(nlat_));
  put(s, std::int32_t(nlon_));
  put_vec(s, data_->fwd_kind);
  put_vec(s, data_->fwd);
  put_vec(s, data_->inv_kind);
  put_vec(s, data_->inv);
  return s;
}

CgmTables CgmTables::from_bytes(const std::string& bytes) {
  CgmTables t;
  Reader r{bytes};
  const auto g = r.get<std::int32_t>();
  if (g != std::int32_t(Generation::legacy) && g != std::int32_t(Generation::igrf14))
    throw std::runtime_error("CGM tables: unknown generation");
  t.generation_ = Generation(g);
  t.year_ = r.get<std::int32_t>();
  t.grid_.lat_step = r.get<double>();
  t.grid_.lon_step = r.get<double>();
  const auto nh = r.get<std::uint32_t>();
  if (nh == 0 || nh > 10000) throw std::runtime_error("CGM tables: bad height count");
  r.get_vec(t.grid_.heights, nh);
  int nlat = 0, nlon = 0;
  try {
    check_grid(t.grid_, nlat, nlon);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  t.nlat_ = r.get<std::int32_t>();
  t.nlon_ = r.get<std::int32_t>();
  if (t.nlat_ != nlat || t.nlon_ != nlon) throw std::runtime_error("CGM tables: grid mismatch");
  const std::size_t nodes = std::size_t(nh) * nlat * nlon;
  Data& d = *t.data_;
  r.get_vec(d.fwd_kind, nodes);
  r.get_vec(d.fwd, nodes * kFwdComps);
  r.get_vec(d.inv_kind, nodes);
  r.get_vec(d.inv, nodes * kInvComps);
  if (r.pos != bytes.size()) throw std::runtime_error("CGM tables: trailing content");
  for (auto k : d.fwd_kind)
    if (k != kOther && k != kGood && k != kGoodSouth) throw std::runtime_error("CGM tables: bad node");
  for (auto k : d.inv_kind)
    if (k != kGood && k != kFill) throw std::runtime_error("CGM tables: bad node");
  for (float v : d.fwd)
    if (!std::isfinite(v) || std::fabs(v) > 1.0001f) throw std::runtime_error("CGM tables: bad value");
  for (float v : d.inv)
    if (!std::isfinite(v) || std::fabs(v) > 1.0001f) throw std::runtime_error("CGM tables: bad value");
  return t;
}

}  // namespace kolve::cgmtables
