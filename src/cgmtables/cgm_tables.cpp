// Tables of the exact coordinates-only CGM trace and their interpolation.
#include "cgmtables/cgm_tables.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include "base/atan2f.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/detail/angles.h"
#include "cgm/detail/round_hundredths.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"

namespace kolve::cgmtables {

namespace {

constexpr float kRe = 6371.2f;       // radius of the trace's sphere, km
constexpr float kMaxL = 16.0f;       // L from here on is a fill
// L this close to kMaxL: the point's own trace decides.  The table's error
// in L there (bench/cgm_tables_cut, igrf14 2026, 200,000 points with a
// table L 0.05 to 0.1 from the cut): p99 0.0076, worst 0.017, no L on the
// wrong side; the margin is three times that worst error, so it stays.
constexpr float kLMargin = 0.05f;
constexpr int kFwdComps = 7;         // cgm x, y, z, u; conjugate x, y, z
constexpr int kInvComps = 3;         // geocentric x, y, z
constexpr int kFwdLanes = 8;         // floats per forward node in memory (the last: a kind)
constexpr int kInvLanes = 4;         // and per inverse node (likewise)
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

// The same of two directions a and b at once, the four arc tangents in
// 32 bits in the lanes of the library's arctangent (one call): out = {lat
// a, lon a, lat b, lon b}.  The components are the 32-bit stencil sums, so
// they are floats already; the horizontal length is taken in double and
// rounded once, the radians turned into degrees in double, so that the
// answer differs from the double arc tangents' by the float arc tangent's
// own error, under 1e-7 radians (6e-6 degree).
void direction_angles(const double* a, const double* b, float* out) {
  alignas(16) float y[4], x[4], r[4];
  y[0] = float(a[2]);
  x[0] = float(std::sqrt(a[0] * a[0] + a[1] * a[1]));
  y[1] = float(a[1]);
  x[1] = float(a[0]);
  y[2] = float(b[2]);
  x[2] = float(std::sqrt(b[0] * b[0] + b[1] * b[1]));
  y[3] = float(b[1]);
  x[3] = float(b[0]);
  // Four values fill half a vector of AVX2: the 16 lanes of AVX-512 would
  // only cost more (every form gives the same bits).
  static const SimdForm form =
      chosen_simd_form() == SimdForm::avx512 ? SimdForm::avx2 : chosen_simd_form();
  atan2_float_lanes(std::span<const float>(y, 4), std::span<const float>(x, 4), std::span<float>(r, 4),
                    form);
  for (int p = 0; p < 2; ++p) {
    double lon = double(r[2 * p + 1]) / kDeg;
    if (lon < 0.0) lon += 360.0;
    if (lon >= 360.0) lon -= 360.0;
    out[2 * p] = float(double(r[2 * p]) / kDeg);
    out[2 * p + 1] = float(lon);
  }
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

// The band near the magnetic equator, per meridian of the grid and table
// height (a column): the low-latitude meridian table of the exact path at
// the whole degrees 30 N (entry 0) to 30 S (entry 60), and the field
// minimum and conjugate point of each entry's own field line.
constexpr int kBandEntries = 61;
constexpr std::int32_t kBandUntrusted = -1;  // unbridged gap, or an edge line without a minimum
constexpr std::int32_t kBandNoGap = 1;       // geocor answers the whole meridian
constexpr int kOwnMargin = 3;                // own lines kept this many entries beyond the gap

// Key of a bridged column: its edges and whether the bridge is two ramps;
// points interpolate among columns of one key only, where the bridge is the
// same formula of smooth quantities.
std::int32_t band_key(const LowLatitudeMeridian& m) {
  if (!m.gap) return kBandNoGap;
  if (!m.bridged || m.edge_nobm) return kBandUntrusted;
  return (m.jcn << 16) | (m.jcs << 1) | (m.ramps ? 1 : 0);
}
int key_jcn(std::int32_t key) { return key == kBandNoGap ? 0 : key >> 16; }
int key_jcs(std::int32_t key) { return key == kBandNoGap ? 0 : (key >> 1) & 0x7fff; }

// The allocator of the node values (29 and 15 MB on the standard grid):
// whole 2 MB pages, which the system is asked to back by huge pages.  A
// point's 64 nodes lie all over the table; with 4 kB pages nearly every
// one of them also missed the address cache, with 2 MB pages the whole
// table fits in it.  The alignment keeps every node within one cache
// line as well.  Where the system gives no huge pages the pages are the
// usual ones (the same values, only slower).
template <class T>
struct NodeAllocator {
  using value_type = T;
  static constexpr std::size_t kPage = std::size_t(2) << 20;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = (n * sizeof(T) + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, bytes);
    if (p == nullptr) throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
};
using NodeValues = std::vector<float, NodeAllocator<float>>;

}  // namespace

struct CgmTables::Data {
  // Node values, kFwdComps resp. kInvComps per node, node (k, i, j) at
  // (k * nlat + i) * nlon + j: the 4 nodes of a stencil row are adjacent.
  // In memory a node takes kFwdLanes resp. kInvLanes floats, so that the
  // stencil sum handles whole vectors of floats; the last is zero, or in
  // the forward table the kind of the cell whose corner the node is (the
  // cell's fwd_cell entry at the node's height, derived); the bytes hold
  // only the components.
  NodeValues fwd;
  std::vector<std::uint8_t> fwd_kind;
  NodeValues inv;
  std::vector<std::uint8_t> inv_kind;
  // Per cell (i0, j0) of make_stencil and height k, at ((i0 * nlon + j0)
  // * heights + k) (a cell's heights in one cache line): the kind common to
  // the 16 nodes of the cell's stencil on that height, kOther where they
  // differ (derived, not in the bytes).
  std::vector<std::uint8_t> fwd_cell, inv_cell;
  std::vector<int> height_degree;  // step_degree of each table height (derived)
  // The band, kBandEntries per column (column = height * nlon + meridian).
  std::vector<std::int32_t> band_key;  // per column
  std::vector<float> band_lat;         // the meridian table's CGM latitude
  std::vector<float> band_lon;         // and longitude
  std::vector<float> own_rbm;          // summit distance, or cgm_fill where not kept
  std::vector<float> own_conj;         // conjugate point, unit vector (3 per entry)
  // The reach of the meridian table's two passes, per column: the last
  // entry (61 to 121) the pass from 30 N filled (60: none), and the last
  // the pass from 30 S filled (122: none).
  std::vector<std::int16_t> north_reach, south_reach;
  // Per column and entry, where the column has own lines there: the
  // geographic latitude of the entry line's field minimum as the exact
  // path's search on a gap edge finds it (steps sized for the entry's CGM
  // latitude) where the column's passes reach the entry, as the search of
  // a point's own line finds it (step of CGM latitude 0) inside the
  // column's gap; cgm_fill where the search finds none or nothing is kept.
  std::vector<float> edge_rla;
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
  // The step degree of the traces switches from 10 to 9 at 374.78 km: nodes
  // just below and above it, so that each side is interpolated on its own.
  for (int h = -50; h <= 1050; h += 100) {
    g.heights.push_back(float(h));
    if (h == 350) {
      g.heights.push_back(374.7f);
      g.heights.push_back(374.9f);
    }
  }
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

namespace {
void index_cells(CgmTables::Data& d, const TableGrid& g, int nlat, int nlon);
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
  d.fwd.assign(nodes * kFwdLanes, 0.0f);
  d.fwd_kind.assign(nodes, kOther);
  d.inv.assign(nodes * kInvLanes, 0.0f);
  d.inv_kind.assign(nodes, kFill);
  const std::size_t columns = std::size_t(nh) * t.nlon_;
  d.band_key.assign(columns, kBandUntrusted);
  d.band_lat.assign(columns * kBandEntries, cgm_fill);
  d.band_lon.assign(columns * kBandEntries, cgm_fill);
  d.own_rbm.assign(columns * kBandEntries, cgm_fill);
  d.own_conj.assign(columns * kBandEntries * 3, 0.0f);
  d.edge_rla.assign(columns * kBandEntries, cgm_fill);
  d.north_reach.assign(columns, 60);
  d.south_reach.assign(columns, 122);

  // One task: a row of constant latitude at one height, of one table, or a
  // meridian of the band at one height.
  const std::size_t rows = std::size_t(nh) * t.nlat_;
  const std::size_t tasks = 2 * rows + columns;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const int nlat = t.nlat_, nlon = t.nlon_;

  const auto band_column = [&](std::size_t c) {
    const int k = int(c / nlon), j = int(c % nlon);
    const float rh = (grid.heights[k] + kRe) / kRe;
    const float slor = float(j * grid.lon_step);
    CgmContext ctx = model.context();
    ctx.nm = 10;
    LowLatitudeMeridian md;
    geolow_meridian(ctx, slor, rh, md);
    const std::int32_t key = band_key(md);
    d.band_key[c] = key;
    d.north_reach[c] = std::int16_t(md.gap ? md.jcn : 91);
    d.south_reach[c] = std::int16_t(md.gap ? (md.jcs > 0 ? md.jcs : 122) : 91);
    for (int e = 0; e < kBandEntries; ++e) {
      d.band_lat[c * kBandEntries + e] = md.arlat[e];
      d.band_lon[c * kBandEntries + e] = md.arlon[e];
    }
    if (!md.bridged) return;
    // The own lines of the entries across the gap and a few beyond, for the
    // summit distance and conjugate point of a point in the band (also in
    // a column whose edge line has no minimum: the band's interpolation
    // never takes it, but a point whose own edges differ may).
    const int e0 = std::max(0, md.jcn - 61 - kOwnMargin);
    const int e1 = std::min(kBandEntries - 1, md.jcs - 61 + kOwnMargin);
    for (int e = e0; e <= e1; ++e) {
      float rbm = 0, slac = 0, sloc = 0, rla = cgm_fill;
      const bool own = geolow_own_line(ctx, float(30 - e), slor, rh, rbm, slac, sloc, &rla);
      // The minimum as a gap edge at this entry would be searched: with
      // the entry's CGM latitude where the passes reach it.
      const int jc = 61 + e;
      const bool reached = jc <= md.jcn || jc >= md.jcs;
      float erla = cgm_fill;
      if (reached ? geolow_line_minimum(ctx, md.arlat[e], float(30 - e), slor, rh, erla) : rla <= 999.0f)
        d.edge_rla[c * kBandEntries + e] = reached ? erla : rla;
      if (!own) continue;
      d.own_rbm[c * kBandEntries + e] = rbm;
      unit_vector(slac, sloc, &d.own_conj[(c * kBandEntries + e) * 3]);
    }
  };

  // The band's columns first: they are the longest tasks.
  const auto row = [&](std::size_t task) {
    if (task < columns) return band_column(task);
    task -= columns;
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
        if (!(clar <= 999.0f)) {  // the exact path takes its low-latitude bridge
          d.fwd_kind[n] = kBridge;
          continue;
        }
        float slac = cgm_fill, sloc = cgm_fill, pmc = 0;
        corgeo(ctx, slac, sloc, rh, dla, dlo, -clar, clor, pmc);
        if (!(slac <= 999.0f)) continue;
        float* v = &d.fwd[n * kFwdLanes];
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
        unit_vector(slar, slor, &d.inv[n * kInvLanes]);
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
          progress(now, tasks);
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
  index_cells(d, grid, nlat, nlon);
  if (progress) progress(tasks, tasks);
  return t;
}

namespace {

// The stencil of a point on one height plane: 16 node offsets within the
// plane and their weights.
struct Stencil {
  std::size_t off[16];
  double wl[4], wo[4];    // Catmull-Rom weights of its rows and of the nodes in a row
  float wlf[4], wof[4];   // the same in 32 bits
  double tl = 0, to = 0;  // position within the cell, latitude and longitude
  std::size_t cell = 0;   // the cell (i0, j0) within a plane of cells
};

// The 16 node offsets within a height plane of the stencil of cell (i0, j0),
// row by row in latitude.  The longitudes wrap across the seam; across a
// pole the stencil takes the node reflected about it, on the opposite
// meridian.
void stencil_offsets(int i0, int j0, int nlat, int nlon, std::size_t* off) {
  int m = 0;
  for (int a = 0; a < 4; ++a) {
    int i = i0 - 1 + a;
    int shift = 0;
    if (i < 0) {
      i = -i;
      shift = nlon / 2;
    } else if (i > nlat - 1) {
      i = 2 * (nlat - 1) - i;
      shift = nlon / 2;
    }
    // j0 - 1 + shift lies in [-1, 1.5 nlon): one wrap brings it in.
    int j = j0 - 1 + shift;
    if (j < 0)
      j += nlon;
    else if (j >= nlon)
      j -= nlon;
    const std::size_t row = std::size_t(i) * nlon;
    for (int b = 0; b < 4; ++b) {
      off[m++] = row + std::size_t(j);
      if (++j == nlon) j = 0;
    }
  }
}

void make_stencil(double lat, double lon, const TableGrid& g, int nlat, int nlon, Stencil& s) {
  double fi = (lat + 90.0) / g.lat_step;
  int i0 = int(std::floor(fi));
  if (i0 > nlat - 2) i0 = nlat - 2;
  if (i0 < 0) i0 = 0;
  double* wl = s.wl;
  double* wo = s.wo;
  cubic_weights(fi - i0, wl);
  s.tl = fi - i0;
  double lo = std::fmod(lon, 360.0);
  if (lo < 0.0) lo += 360.0;
  double fj = lo / g.lon_step;
  const double fl = std::floor(fj);
  int j0 = int(fl);
  if (j0 >= nlon) j0 -= nlon;
  cubic_weights(fj - fl, wo);
  s.to = fj - fl;
  stencil_offsets(i0, j0, nlat, nlon, s.off);
  for (int a = 0; a < 4; ++a) {
    s.wlf[a] = float(wl[a]);
    s.wof[a] = float(wo[a]);
  }
  s.cell = std::size_t(i0) * nlon + std::size_t(j0);
}

// The degree of the reference field of a trace step that starts at
// distance r (Earth radii), as the traces choose it: 10 up to about 375 km,
// 9 above.  A trace starting on one side of the switch takes its first
// step with another field than one starting on the other, so its results
// jump there; the tables never interpolate in height across the switch.
int step_degree(float hi) {
  const float r = (hi + kRe) / kRe;
  return static_cast<int>((9.0f / r + 1.0f) + 0.5f);
}

// The kind common to the 16 nodes of each cell's stencil, per height: what
// the lookup of points reads instead of the 64 kinds of a stencil.
void index_cells(CgmTables::Data& d, const TableGrid& g, int nlat, int nlon) {
  const int nh = int(g.heights.size());
  d.height_degree.clear();
  for (float h : g.heights) d.height_degree.push_back(step_degree(h));
  const std::size_t plane = std::size_t(nlat) * nlon;
  const std::size_t cells = std::size_t(nlat - 1) * nlon;
  const auto same = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t e) {
    return a == b && b == c && c == e ? a : std::uint8_t(CgmTables::kOther);
  };
  // First per node the kind common to it and the next 3 of its row (a
  // stencil row that begins there), then per cell that of its 4 rows.
  std::vector<std::uint8_t> run(std::size_t(nh) * plane);
  const auto index = [&](const std::vector<std::uint8_t>& kind, std::vector<std::uint8_t>& cell) {
    for (std::size_t r = 0; r < std::size_t(nh) * nlat; ++r) {
      const std::uint8_t* k = kind.data() + r * nlon;
      std::uint8_t* o = run.data() + r * nlon;
      const auto at = [&](int j) { return k[j < nlon ? j : j - nlon]; };
      for (int j = 0; j < nlon; ++j) o[j] = same(k[j], at(j + 1), at(j + 2), at(j + 3));
    }
    cell.assign(std::size_t(nh) * cells, CgmTables::kOther);
    std::size_t off[16];
    for (int i0 = 0; i0 < nlat - 1; ++i0)
      for (int j0 = 0; j0 < nlon; ++j0) {
        stencil_offsets(i0, j0, nlat, nlon, off);
        const std::size_t c = std::size_t(i0) * nlon + std::size_t(j0);
        for (int k = 0; k < nh; ++k) {
          const std::uint8_t* rk = run.data() + std::size_t(k) * plane;
          cell[c * std::size_t(nh) + std::size_t(k)] = same(rk[off[0]], rk[off[4]], rk[off[8]], rk[off[12]]);
        }
      }
  };
  index(d.fwd_kind, d.fwd_cell);
  index(d.inv_kind, d.inv_cell);
  // The cells' kinds once more in the spare lane of each cell's corner
  // node (k, i0, j0), which every stencil of the cell reads: the lookup
  // finds its cell's kind on a line it fetches anyway, instead of waiting
  // for one more line of memory after the nodes'.
  for (int k = 0; k < nh; ++k)
    for (std::size_t c = 0; c < cells; ++c) {
      const std::size_t n = std::size_t(k) * plane + c, at = c * std::size_t(nh) + std::size_t(k);
      d.fwd[n * kFwdLanes + kFwdComps] = float(d.fwd_cell[at]);
      d.inv[n * kInvLanes + kInvComps] = float(d.inv_cell[at]);
    }
}

// Lagrange weights in height: the (up to) four heights around hi among the
// nodes of hi's step degree.  Returns the number of heights.
// degree[k] is step_degree(h[k]).
int height_weights(const std::vector<float>& h, const std::vector<int>& degree, float hi, int& k0,
                   double* w, double* wlin = nullptr) {
  const int deg = step_degree(hi);
  const int n = int(h.size());
  int lo = 0;
  while (lo < n && degree[lo] != deg) ++lo;
  int hi_end = lo;
  while (hi_end < n && degree[hi_end] == deg) ++hi_end;
  // A grid without enough nodes on hi's side (fewer than it would use
  // otherwise) is interpolated across the switch, as a coarse grid must.
  if (hi_end - lo < (n < 4 ? n : 4)) {
    lo = 0;
    hi_end = n;
  }
  const int count = hi_end - lo;
  if (count == 0) return 0;
  const int m = count < 4 ? count : 4;
  int k = lo;
  while (k + 1 < hi_end - 1 && hi >= h[k + 1]) ++k;  // h[k] <= hi < h[k+1]
  k0 = k - 1;
  if (k0 > hi_end - m) k0 = hi_end - m;
  if (k0 < lo) k0 = lo;
  for (int a = 0; a < m; ++a) {
    double p = 1.0;
    for (int b = 0; b < m; ++b)
      if (b != a) p *= (double(hi) - h[k0 + b]) / (double(h[k0 + a]) - h[k0 + b]);
    w[a] = p;
  }
  if (wlin != nullptr) {
    // Linear in height between the two nodes around hi.
    for (int a = 0; a < 4; ++a) wlin[a] = 0.0;
    const int b = k - k0;
    if (m == 1 || b + 1 >= m) {
      wlin[m - 1] = 1.0;
    } else {
      const double t = (double(hi) - h[k]) / (double(h[k + 1]) - h[k]);
      wlin[b] = 1.0 - t;
      wlin[b + 1] = t;
    }
  }
  return m;
}

// The kind common to all nodes of a stencil on heights k0 .. k0 + m - 1
// (kOther when they differ), from the cells' kinds; nh the table's heights.
[[maybe_unused]] std::uint8_t stencil_kind(const std::vector<std::uint8_t>& cell, std::size_t nh,
                          const Stencil& s, int k0, int m) {
  const std::uint8_t* c = cell.data() + s.cell * nh + std::size_t(k0);
  const std::uint8_t first = c[0];
  for (int a = 1; a < m; ++a)
    if (c[a] != first) return CgmTables::kOther;
  return first;
}

// The same from the spare lane (after the Comps components of a node of
// Lanes floats) of the cell's corner node on each height (see
// index_cells).  The corner (i0, j0) is the stencil's node 5 (row 1, node
// 1), never reflected over a pole.
template <int Lanes, int Comps>
std::uint8_t corner_kind(const float* val, std::size_t plane, const Stencil& s, int k0, int m) {
  const auto at = [&](int a) {
    return val[(std::size_t(k0 + a) * plane + s.off[5]) * Lanes + Comps];
  };
  const float first = at(0);
  for (int a = 1; a < m; ++a)
    if (at(a) != first) return CgmTables::kOther;
  return std::uint8_t(first);
}

// Asks the memory for a stencil's nodes at once, before the kinds are
// read and the sum needs them: a point's 64 nodes lie in some 40 cache
// lines all over the table, and waiting for them one after another is
// most of a point's time.
void prefetch_nodes(const float* val, std::size_t plane, int lanes, const Stencil& s, int k0,
                    int m) {
  for (int a = 0; a < m; ++a) {
    const float* base = val + std::size_t(k0 + a) * plane * std::size_t(lanes);
    for (int q = 0; q < 16; ++q) __builtin_prefetch(base + s.off[q] * std::size_t(lanes));
  }
}

// The stencil sum of a table's first `comps` components, in 32-bit
// arithmetic: per height each row of 4 nodes is summed with the longitude
// weights, the rows with the latitude weights, then the heights with wh.
// A node is Vecs vectors of 4 floats, so each step works on all of its
// components at once; the rounding of 32 bits, some 1e-7 of the unit
// vectors (about 1e-5 degree), is far below the table's own error.
typedef float f4 __attribute__((vector_size(16)));
f4 load4(const float* p) {
  f4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <int Vecs>
void stencil_sum(const float* val, int comps, std::size_t plane, const Stencil& s, int k0, int m,
                 const float* wh, double* out) {
  constexpr int lanes = 4 * Vecs;
  f4 acc[Vecs] = {};
  for (int a = 0; a < m; ++a) {
    const float* base = val + std::size_t(k0 + a) * plane * lanes;
    f4 pl[Vecs] = {};
    for (int p = 0; p < 4; ++p) {
      f4 row[Vecs] = {};
      for (int b = 0; b < 4; ++b) {
        const float* v = base + s.off[p * 4 + b] * lanes;
        for (int c = 0; c < Vecs; ++c) row[c] += s.wof[b] * load4(v + 4 * c);
      }
      for (int c = 0; c < Vecs; ++c) pl[c] += s.wlf[p] * row[c];
    }
    for (int c = 0; c < Vecs; ++c) acc[c] += wh[a] * pl[c];
  }
  float r[lanes];
  std::memcpy(r, acc, sizeof r);
  for (int c = 0; c < comps; ++c) out[c] = r[c];
}

// The same sum in double, the 64 terms (wh[a] * (wl[p] * wo[b])) * value
// added in the order of heights, rows and nodes: for the points whose
// answer a rounding of 32 bits could tip over one of the table's limits
// (see plain_forward), which keep the decisions and values of this sum.
template <int Lanes>
void stencil_sum_wide(const float* val, int comps, std::size_t plane, const Stencil& s, int k0,
                      int m, const double* wh, double* out) {
  double acc[Lanes] = {};
  for (int a = 0; a < m; ++a) {
    const float* base = val + std::size_t(k0 + a) * plane * Lanes;
    for (int q = 0; q < 16; ++q) {
      const double w = wh[a] * (s.wl[q / 4] * s.wo[q % 4]);
      const float* v = base + s.off[q] * Lanes;
      for (int c = 0; c < Lanes; ++c) acc[c] += w * double(v[c]);
    }
  }
  for (int c = 0; c < comps; ++c) out[c] = acc[c];
}

// Within this margin of a limit of the plain table (degrees of CGM
// latitude, resp. Earth radii of L) a point's sum is done in double: the
// 32-bit sum's error, under 1e-5 degree and 1e-4 of L, cannot move it
// across then.
constexpr double kLimitMargin = 1e-3;
bool near_cut_limit(float l) { return std::fabs(std::fabs(l - kMaxL) - kLMargin) < kLimitMargin; }

void fill_rest(Array2<float, 11, 4>& dat) {
  for (int j = 1; j <= 4; ++j)
    for (int i = (j <= 2 ? 6 : 1); i <= 11; ++i)
      dat(i, j) = (i == 6 || i == 8) ? cgm_fill_field : i == 11 ? cgm_fill_time : cgm_fill;
}
// Rows 1 to 5 of a point (column 1: latitude, longitude, CGM latitude and
// longitude, L) and of its conjugate point (column 2), the rest filled as
// by the coordinates-only trace.
struct Row {
  float lat, lon, cla, clo, l;
};
void put_pair(Array2<float, 11, 4>& dat, const Row& p, const Row& c) {
  const Row* r[2] = {&p, &c};
  for (int j = 1; j <= 2; ++j) {
    dat(1, j) = r[j - 1]->lat;
    dat(2, j) = r[j - 1]->lon;
    dat(3, j) = r[j - 1]->cla;
    dat(4, j) = r[j - 1]->clo;
    dat(5, j) = r[j - 1]->l;
  }
  fill_rest(dat);
}



// Below this CGM latitude (degrees) the plain table checks its cell's
// roughness, and does not answer where the cubic and the linear
// interpolation differ by more than kRoughLimit (degrees of arc).
constexpr double kRoughLat = 15.0;
constexpr double kRoughLimit = 0.02;

// What the interpolation of one point needs of the tables.
struct View {
  const CgmTables::Data& d;
  const TableGrid& g;
  int nlat, nlon;
  std::size_t plane;
  int k0, m;          // first height node and number of heights
  const double* wh;   // their weights
  const float* whf;   // the same in 32 bits, for the stencil sums
  const double* whl;  // their weights of linear interpolation
};

// The plain forward table at (lat, lon): the common kind of the stencil's
// nodes; for good ones the CGM position (clar, clor) and the conjugate's
// unit vector in v[4..6], and where conj is given the conjugate's
// latitude and longitude in conj[0], conj[1].  The sum and the arc
// tangents are in 32 bits, except (wide, or a CGM latitude near the
// roughness check's limit) in double.
std::uint8_t plain_forward(const View& vw, double lat, double lon, float& clar, float& clor,
                           double* v, bool wide = false, float* conj = nullptr) {
  Stencil s;
  make_stencil(lat, lon, vw.g, vw.nlat, vw.nlon, s);
  prefetch_nodes(vw.d.fwd.data(), vw.plane, kFwdLanes, s, vw.k0, vw.m);
  const std::uint8_t kind = corner_kind<kFwdLanes, kFwdComps>(vw.d.fwd.data(), vw.plane, s, vw.k0, vw.m);
  if (kind != CgmTables::kGood && kind != CgmTables::kGoodSouth) return kind;
  double vlat = 0, vlon = 0;
  float angles[4] = {0, 0, 0, 0};
  if (!wide) {
    stencil_sum<kFwdLanes / 4>(vw.d.fwd.data(), kFwdComps, vw.plane, s, vw.k0, vw.m, vw.whf, v);
    direction_angles(v, v + 4, angles);
    vlat = angles[0];
    vlon = angles[1];
    // The float arc tangent errs by under 1e-5 degree, far inside the
    // margin: the wide sum still takes every point near the limit.
    wide = std::fabs(vlat) < kRoughLat + kLimitMargin;
  }
  if (wide) {
    stencil_sum_wide<kFwdLanes>(vw.d.fwd.data(), kFwdComps, vw.plane, s, vw.k0, vw.m, vw.wh, v);
    direction_angles(v[0], v[1], v[2], vlat, vlon);
    if (conj != nullptr) {
      double a = 0, b = 0;
      direction_angles(v[4], v[5], v[6], a, b);
      angles[2] = float(a);
      angles[3] = float(b);
    }
  }
  if (conj != nullptr) {
    conj[0] = angles[2];
    conj[1] = angles[3];
  }
  if (std::fabs(vlat) < kRoughLat) {
    // Near the band's edge the trace's own answers are rough (the CGM
    // latitude goes to 0 as the square root of the distance from the
    // edge, through the 32-bit steps of the last crossing), and the
    // conjugate point moves fast with the CGM latitude.  Where the cubic
    // and the linear interpolation of the cell disagree by more than the
    // table may err, the table is not trusted there.
    double lin[kFwdComps] = {0, 0, 0, 0, 0, 0, 0};
    const double wl[2] = {1.0 - s.tl, s.tl}, wo[2] = {1.0 - s.to, s.to};
    for (int a = 0; a < vw.m; ++a) {
      if (vw.whl[a] == 0.0) continue;
      const std::size_t base = std::size_t(vw.k0 + a) * vw.plane;
      for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q) {
          const std::size_t n = base + s.off[(p + 1) * 4 + q + 1];
          const double w = vw.whl[a] * wl[p] * wo[q];
          for (int c = 0; c < kFwdComps; ++c) lin[c] += w * vw.d.fwd[n * kFwdLanes + c];
        }
    }
    const double sc = std::fabs(std::sin(2.0 * vlat * kDeg));
    const double dla = std::fabs(v[3] - lin[3]) / (sc > 1e-6 ? sc : 1e-6) / kDeg;
    const double dcj = std::sqrt((v[4] - lin[4]) * (v[4] - lin[4]) + (v[5] - lin[5]) * (v[5] - lin[5]) +
                                 (v[6] - lin[6]) * (v[6] - lin[6])) / kDeg;
    if (dla > kRoughLimit || dcj > kRoughLimit) return CgmTables::kOther;
  }
  double cla = vlat;
  if (std::fabs(vlat) < 45.0) {
    // Low CGM latitudes from u = cos^2(cgm_lat), smooth to the band edge.
    const double u = v[3] < 0.0 ? 0.0 : v[3] > 1.0 ? 1.0 : v[3];
    cla = std::acos(std::sqrt(u)) / kDeg;
    if (kind == CgmTables::kGoodSouth) cla = -cla;
  }
  clar = float(cla);
  clor = float(vlon);
  return kind;
}

// ---- The band near the magnetic equator ------------------------------------
//
// There the exact path answers from the low-latitude meridian table of the
// point's own meridian and distance: the CGM latitude and longitude are the
// linear interpolation, in geographic latitude, between the table's entries
// at the two whole degrees around the point; the summit distance and the
// conjugate point are those of the point's own field line.  The entries are
// smooth functions of longitude and distance as long as the gap's edges and
// the bridge's form stay the same, so they are interpolated among the
// columns of the point's meridian stencil (cubic in longitude and height)
// when all those columns have one key, and then combined with the exact
// path's own latitude formula.  The summit and conjugate point, smooth
// across the band's edge, are cubic in latitude as well.

// The columns of a point: 4 meridians around lon at the stencil's heights.
struct Columns {
  std::size_t c[16];
  double w[16];
  int n = 0;
  std::int32_t key = kBandUntrusted;
};

// All columns of a point's stencil, whatever their keys: for the values
// kept per entry, which are there or not column by column.
void all_columns(const View& vw, double lon, Columns& cs) {
  double lo = std::fmod(lon, 360.0);
  if (lo < 0.0) lo += 360.0;
  const double fj = lo / vw.g.lon_step;
  int j0 = int(std::floor(fj));
  if (j0 >= vw.nlon) j0 -= vw.nlon;
  double wo[4];
  cubic_weights(fj - std::floor(fj), wo);
  cs.n = 0;
  for (int a = 0; a < vw.m; ++a)
    for (int b = 0; b < 4; ++b) {
      int j = (j0 - 1 + b) % vw.nlon;
      if (j < 0) j += vw.nlon;
      cs.c[cs.n] = std::size_t(vw.k0 + a) * vw.nlon + j;
      cs.w[cs.n] = vw.wh[a] * wo[b];
      ++cs.n;
    }
}

// The columns of a point where they all share one key (cs.key); false
// where they do not, or one is untrusted.
bool band_columns(const View& vw, double lon, Columns& cs) {
  all_columns(vw, lon, cs);
  for (int q = 0; q < cs.n; ++q) {
    const std::int32_t key = vw.d.band_key[cs.c[q]];
    if (key == kBandUntrusted || (q > 0 && key != cs.key)) return false;
    cs.key = key;
  }
  return true;
}

// Entry e of the meridian table at the point: latitude and longitude
// interpolated among the columns (longitudes unwrapped about the first).
bool band_entry(const View& vw, const Columns& cs, int e, float& la, float& lo) {
  if (e < 0 || e >= kBandEntries) return false;
  double sl = 0.0, so = 0.0;
  const float ref = vw.d.band_lon[cs.c[0] * kBandEntries + e];
  for (int q = 0; q < cs.n; ++q) {
    const std::size_t i = cs.c[q] * kBandEntries + e;
    const float a = vw.d.band_lat[i];
    double o = vw.d.band_lon[i];
    if (!(a <= 999.0f) || !(o <= 999.0)) return false;
    if (o - ref > 180.0) o -= 360.0;
    if (o - ref < -180.0) o += 360.0;
    sl += cs.w[q] * a;
    so += cs.w[q] * o;
  }
  so = std::fmod(so, 360.0);
  if (so < 0.0) so += 360.0;
  la = float(sl);
  lo = float(so);
  return true;
}

// b - a across the 0/360 seam, as the exact path's bridge takes it.
float seam_difference(float b, float a) {
  if (b > 270.0f && a < 90.0f) return b - (a + 360.0f);
  if (b < 90.0f && a > 270.0f) return b - (a - 360.0f);
  return b - a;
}

// The CGM latitude and longitude of a band point at geocentric latitude
// slar, by the exact path's interpolation between its two whole-degree
// entries.
bool band_cgm(const View& vw, const Columns& cs, float slar, float& clar, float& clor) {
  if (!(std::fabs(slar) <= 30.0f)) return false;
  const int w = static_cast<int>(slar);
  const float dsla = std::fabs(slar - static_cast<float>(w));
  const int l1 = 91 - w;
  const int l2 = slar >= 0.0f ? l1 - 1 : l1 + 1;
  float a1 = 0, o1 = 0, a2 = 0, o2 = 0;
  if (!band_entry(vw, cs, l1 - 61, a1, o1)) return false;
  if (dsla == 0.0f) {
    clar = a1;
    clor = o1;
    return true;
  }
  if (!band_entry(vw, cs, l2 - 61, a2, o2)) return false;
  clar = (a2 - a1) * dsla + a1;
  clor = seam_difference(o2, o1) * dsla + o1;
  if (clor < 0.0f) clor = clor + 360.0f;
  return true;
}

// The summit distance and conjugate point of the point's own field line:
// cubic in latitude among the entries' own lines.
bool band_own_line(const View& vw, const Columns& cs, double slar, float& rbm, float& slac,
                   float& sloc) {
  const double f = std::floor(slar);
  double wl[4];
  cubic_weights(slar - f, wl);
  double r = 0.0, v[3] = {0.0, 0.0, 0.0};
  for (int a = 0; a < 4; ++a) {
    const int e = 30 - (int(f) - 1 + a);
    if (e < 0 || e >= kBandEntries) return false;
    for (int q = 0; q < cs.n; ++q) {
      const std::size_t i = cs.c[q] * kBandEntries + e;
      const float rb = vw.d.own_rbm[i];
      if (!(rb <= 999.0f)) return false;
      const double w = wl[a] * cs.w[q];
      r += w * rb;
      for (int c = 0; c < 3; ++c) v[c] += w * vw.d.own_conj[i * 3 + c];
    }
  }
  double la = 0, lo = 0;
  direction_angles(v[0], v[1], v[2], la, lo);
  rbm = float(r);
  slac = float(la);
  sloc = float(lo);
  return true;
}

// The plain trace of the point, as the exact path begins: geocor.
bool plain_trace(const CgmModel& model, float slar, float slor, float rh, float& clar,
                 float& clor, float& pmr) {
  CgmContext ctx = model.context();
  ctx.nm = 10;
  float dla = 0, dlo = 0;
  if (std::fabs(slar) == 90.0f) slor = 360.0f;
  geocor(ctx, slar, slor, rh, dla, dlo, clar, clor, pmr);
  return clar <= 999.0f;
}

// The CGM coordinates of the conjugate point of a band point and the
// driver's last entry for it, as the exact path forms them: geocor of the
// conjugate (its L uncut), else the band of the conjugate (its own summit
// distance).  False where the table cannot tell.
bool conjugate_cgm(const View& vw, const CgmModel& model, float slac, float sloc, float rh,
                   float& clac, float& cloc, float& pm) {
  if (!(std::fabs(slac) <= 90.0f)) return false;
  double v[kFwdComps];
  const std::uint8_t kind = plain_forward(vw, slac, sloc, clac, cloc, v);
  if (kind == CgmTables::kGood || kind == CgmTables::kGoodSouth) {
    pm = geocor_raw_l(clac, rh);
    if (near_cut_limit(pm)) {
      plain_forward(vw, slac, sloc, clac, cloc, v, true);
      pm = geocor_raw_l(clac, rh);
    }
    return !near_cut(pm);
  }
  if (!(std::fabs(slac) <= 30.0f)) return false;
  Columns cs;
  const bool columns = band_columns(vw, sloc, cs);
  const bool sure = kind == CgmTables::kBridge;
  float la = 0, lo = 0, rbm = 0, a = 0, b = 0;
  const bool band = columns && band_cgm(vw, cs, slac, la, lo) &&
                    band_own_line(vw, cs, slac, rbm, a, b);
  if (!(band && sure)) {
    if (plain_trace(model, slac, sloc, rh, clac, cloc, pm)) return true;
    if (!band) return false;
  }
  clac = la;
  cloc = lo;
  pm = rbm;
  return true;
}


// The meridian table of a point's own meridian and distance after geolow's
// two passes, from the columns around it and a few traces: the entries
// that both passes reach in every column are interpolated among them (they
// are geocor's results there), the entries where the passes end in some
// column are traced exactly at the point, each pass up to its own first
// failure (where that comes before every column's, the entries above it
// are traced back to the first success).  The gap's edges are then the
// point's own, traced.  False where a column lacks an entry to
// interpolate.
bool point_passes(const View& vw, const CgmModel& model, const Columns& cs, float slor, float rh,
                  float* arlat, float* arlon) {
  int nr_min = 1000, nr_max = -1, sr_min = 1000, sr_max = -1;
  for (int q = 0; q < cs.n; ++q) {
    const std::size_t c = cs.c[q];
    nr_min = std::min<int>(nr_min, vw.d.north_reach[c]);
    nr_max = std::max<int>(nr_max, vw.d.north_reach[c]);
    sr_min = std::min<int>(sr_min, vw.d.south_reach[c]);
    sr_max = std::max<int>(sr_max, vw.d.south_reach[c]);
  }
  for (int e = 0; e < kBandEntries; ++e) arlat[e] = arlon[e] = cgm_fill;
  const auto interpolated = [&](int jc) {
    float la = 0, lo2 = 0;
    if (!band_entry(vw, cs, jc - 61, la, lo2)) return false;
    arlat[jc - 61] = la;
    arlon[jc - 61] = lo2;
    return true;
  };
  CgmContext ctx = model.context();
  ctx.nm = 10;
  const auto traced = [&](int jc) {
    float dla = 0, dlo = 0, cla = 0, clo = 0, pmi = 0;
    geocor(ctx, static_cast<float>(90 - (jc - 1)), slor, rh, dla, dlo, cla, clo, pmi);
    if (cla > 999.0f) return false;
    arlat[jc - 61] = cla;
    arlon[jc - 61] = clo;
    return true;
  };
  // From 30 N: entries before the first column's end, then traced.  A
  // pass that ends at the point where every column still goes on ends
  // before it too, at the first entry below which the trace succeeds again
  // (the failures of a pass, from its start, begin where the lines close
  // below the dipole equator and go on towards it): traced back from there.
  for (int jc = 61; jc < nr_min; ++jc)
    if (!interpolated(jc)) return false;
  for (int jc = std::max(61, nr_min); jc <= 91; ++jc) {
    if (!traced(jc)) {
      if (jc <= nr_min) {
        int k = jc - 1;
        while (k >= 61 && !traced(k)) --k;
        for (int e = k + 1; e < jc; ++e) arlat[e - 61] = arlon[e - 61] = cgm_fill;
      }
      break;
    }
  }
  // From 30 S, the same; where both reach the equator the second writes
  // last, as in geolow (the same trace).
  for (int jc = 121; jc > sr_max; --jc)
    if (!interpolated(jc)) return false;
  for (int jc = std::min(121, sr_max); jc >= 91; --jc) {
    if (!traced(jc)) {
      if (jc >= sr_max) {
        int k = jc + 1;
        while (k <= 121 && !traced(k)) ++k;
        for (int e = k - 1; e > jc; --e) arlat[e - 61] = arlon[e - 61] = cgm_fill;
      }
      break;
    }
  }
  return true;
}

// The field minimum of a gap edge at entry jc (61 to 121), its geographic
// latitude interpolated among the columns (cubic in longitude and height);
// false where some column keeps none there.
bool edge_minimum(const View& vw, const Columns& cs, int jc, float& rla) {
  if (jc < 61 || jc > 121) return false;
  double sum = 0.0;
  for (int q = 0; q < cs.n; ++q) {
    const float v = vw.d.edge_rla[cs.c[q] * kBandEntries + std::size_t(jc - 61)];
    if (!(v <= 999.0f)) return false;
    sum += cs.w[q] * v;
  }
  rla = float(sum);
  return true;
}

// The minima's search lands anywhere within its 0.5 nT of flatness: the
// latitude it finds moves by a few hundredths of a degree with the step it
// starts with (0.01 degree median, 0.08 worst between the edge's step and
// the own line's), so the value interpolated among the columns differs
// from the point's own search by as much: the mean of the two edges, which
// places the ramps' zero, by 0.012 degree median, 0.053 at the 99th
// percentile (igrf14 2026, the standard grid).  Where that could change
// the form of the ramps (which entries they write, or whether they are
// ramps at all) the point's minima are searched instead.  0.05 sends 10 %
// of these points to the searches (0.08: 15 %), with the same agreement.
constexpr float kRampMargin = 0.05f;

// Whether the ramps of bridge_latitudes keep their form for any minima
// within kRampMargin of the mean latitude of the given ones: the number of
// entries each ramp writes, int(|sla - rla|), and whether rla lies strictly
// inside the gap.
bool ramps_sure(const LowLatitudeGap& gap, float rlan, float rlas) {
  const float rla = (rlan + rlas) / 2.0f;
  const auto near_whole = [](float x) {
    const float f = x - std::floor(x);
    return f < kRampMargin || f > 1.0f - kRampMargin;
  };
  return !near_whole(std::fabs(gap.slan - rla)) && !near_whole(std::fabs(gap.slas - rla));
}

// The low-latitude bridge at (slar, slor): with tables, the exact path's
// bridge formula on the point's own meridian table (point_passes) with the
// field minima of its edge lines and its own line from the columns, where
// they all keep them and the ramps' form is sure (returns true); else (or
// without tables) the exact path's searches on that meridian table, or
// the whole exact path where the columns cannot tell the table (the exact
// bits, returns false).
bool bridge_values(const View& vw, const CgmModel& model, float slar, float slor, float rh,
                   LowLatitudeCache* low, bool tables, float& clar, float& clor, float& rbm,
                   float& slac, float& sloc) {
  CgmContext ctx = model.context();
  ctx.nm = 10;
  float arlat[kBandEntries], arlon[kBandEntries];
  Columns cs;
  all_columns(vw, slor, cs);
  const bool inside = std::fabs(slar) <= 30.0f;
  const bool passes = inside && point_passes(vw, model, cs, slor, rh, arlat, arlon);
  if (passes && tables) {
    LowLatitudeGap gap;
    geolow_gap(arlat, gap);
    LowLatitudeLines lines;
    if (gap.bridged && edge_minimum(vw, cs, gap.jcn, lines.rlan) &&
        edge_minimum(vw, cs, gap.jcs, lines.rlas) && ramps_sure(gap, lines.rlan, lines.rlas)) {
      lines.edges = true;
      lines.own = band_own_line(vw, cs, slar, lines.rbm, lines.slac, lines.sloc);
      geolow_with_lines(ctx, arlat, arlon, lines, slar, slor, rh, clar, clor, rbm, slac, sloc);
      return true;
    }
  }
  if (passes) {
    geolow_with_passes(ctx, arlat, arlon, slar, slor, rh, clar, clor, rbm, slac, sloc);
  } else if (low != nullptr) {
    geolow_kept(ctx, *low, slar, slor, rh, clar, clor, rbm, slac, sloc);
  } else {
    geolow(ctx, slar, slor, rh, clar, clor, rbm, slac, sloc);
  }
  return false;
}

// The band point where the columns around do not share the gap's edges:
// bridge_values with tables (Source::table, within the table's error of
// the exact path), or with the exact searches where the tables cannot tell
// (Source::table_traced, the exact bits).  The conjugate point rounded to
// hundredths as the driver does, then its own CGM coordinates as the exact
// path forms them (geocor, L uncut, else the bridge and its summit
// distance): after a bridge from the tables from the tables again where
// they can tell, else traced, a bridge again from the tables.
bool pair_surely_dropped(const View& vw, float clar, float rbm, float slac, float sloc,
                         float tol);
Source dropped_answer(float lat, float lon, Array2<float, 11, 4>& dat);

Source bridged_point(const View& vw, const CgmModel& model, float lat, float lon, float rh,
                     LowLatitudeCache* low, Array2<float, 11, 4>& dat, const Needs& needs) {
  float clar = 0, clor = 0, rbm = cgm_fill, slac = cgm_fill, sloc = cgm_fill;
  const bool from_table =
      bridge_values(vw, model, lat, lon, rh, low, true, clar, clor, rbm, slac, sloc);
  // With the point's own answer known, a caller that drops it needs no
  // conjugate (the most of what is left to trace).
  if (needs.mirror_tolerance >= 0.0f &&
      pair_surely_dropped(vw, clar, rbm, detail::round_hundredths(slac),
                          detail::round_hundredths(sloc), needs.mirror_tolerance))
    return dropped_answer(lat, lon, dat);
  dat(1, 1) = lat;
  dat(2, 1) = lon;
  dat(3, 1) = clar;
  dat(4, 1) = clor;
  dat(5, 1) = cut(rbm);
  slac = detail::round_hundredths(slac);
  sloc = detail::round_hundredths(sloc);
  dat(1, 2) = slac;
  dat(2, 2) = sloc;
  float dla = 0, dlo = 0, clac = 0, cloc = 0, pm = 0;
  if (!(from_table && slac <= 999.0f && sloc <= 999.0f &&
        conjugate_cgm(vw, model, slac, sloc, rh, clac, cloc, pm))) {
    CgmContext ctx = model.context();
    ctx.nm = 10;
    geocor(ctx, slac, sloc, rh, dla, dlo, clac, cloc, pm);
    if (clac > 999.0f) {
      float slacc = cgm_fill, slocc = cgm_fill;
      bridge_values(vw, model, slac, sloc, rh, low, from_table, clac, cloc, pm, slacc, slocc);
    }
  }
  dat(3, 2) = clac;
  dat(4, 2) = cloc;
  dat(5, 2) = pm;
  fill_rest(dat);
  return from_table ? Source::table : Source::table_traced;
}

// The conjugate point of a point the plain trace answered at CGM latitude
// cla, longitude clo: the inverse table at (-cla, clo), where the conjugate
// of the exact plain path is traced down from (corgeo).  False where the
// table cannot tell (a stencil not all good, the CGM equator, L near the
// cut): corgeo decides then.
bool plain_conjugate(const View& vw, float cla, float clo, float rh, float& slac, float& sloc,
                     float& pmc) {
  const float cl = -cla;
  if (!(std::fabs(cl) >= 0.1f && std::fabs(cl) <= 90.0f)) return false;
  pmc = corgeo_raw_l(cl, rh);
  if (near_cut(pmc)) return false;
  Stencil s;
  make_stencil(cl, std::fabs(cl) == 90.0f ? 360.0f : clo, vw.g, vw.nlat, vw.nlon, s);
  if (stencil_kind(vw.d.inv_cell, vw.g.heights.size(), s, vw.k0, vw.m) != CgmTables::kGood) return false;
  double v[kInvComps];
  stencil_sum<kInvLanes / 4>(vw.d.inv.data(), kInvComps, vw.plane, s, vw.k0, vw.m, vw.whf, v);
  double a = 0, b = 0;
  direction_angles(v[0], v[1], v[2], a, b);
  slac = float(a);
  sloc = float(b);
  pmc = cut(pmc);
  return true;
}

// ---- Answers the caller will drop ---------------------------------------------
//
// On the bridge the point's CGM latitude comes from its meridian table and
// its conjugate's from the conjugate's: the two are rarely opposite (about
// 2 % of the points on the bridge), and a third of the points there have
// no field minimum on their own line, so no L.  A caller that keeps only
// mirrored pairs with an L (Needs) gets fills at once where the tables
// show one of the two: before any trace where the columns around tell, or
// after the point's own bridge, before its conjugate's.  The gap's edges,
// and so the bridged latitudes, differ from one meridian to the next: each
// column around a point gives its own bridged latitude there, and a pair
// counts as unmirrored when its sum lies beyond the tolerance and
// kPairMargin for every column's candidate.  The point's own meridian table
// may still bridge a little differently from all of them: through the
// program, over 200,000 geodetic points uniform over the sphere at 0 to
// 1000 km, 28 points whose exact pair is kept were dropped (0.014 %).

// Within this many degrees beyond the caller's tolerance the tables do not
// decide (the conjugate's place from the own lines errs by some 0.01
// degree, moving its bridged CGM latitude by a few hundredths).
constexpr float kPairMargin = 0.1f;
// The same where the conjugate's place is linear between the two entries
// around the point (the cubic lacks an outer one), and where it comes
// from the part of them whose lines were found.
constexpr float kPairMarginLinear = 0.3f;
constexpr float kPairMarginPartial = 1.0f;

// The CGM latitudes that the bridge gives at geocentric latitude slar on
// each column's own meridian table (4 meridians around lon at the view's
// heights), as the range [lo, hi]; cs the columns with their weights.
// False where a column is not bridged or lacks an entry.
bool bridge_range(const View& vw, double lon, float slar, Columns& cs, float& lo, float& hi) {
  if (!(std::fabs(slar) <= 30.0f)) return false;
  // The entries around slar as the bridge's interpolation takes them.
  const int w = static_cast<int>(slar);
  const float dsla = std::fabs(slar - static_cast<float>(w));
  const int e1 = 30 - w;
  const int e2 = slar >= 0.0f ? e1 - 1 : e1 + 1;
  if (e1 < 0 || e1 >= kBandEntries || (dsla != 0.0f && (e2 < 0 || e2 >= kBandEntries)))
    return false;
  all_columns(vw, lon, cs);
  lo = 1e30f;
  hi = -1e30f;
  for (int q = 0; q < cs.n; ++q) {
    const std::size_t c = cs.c[q];
    const std::int32_t key = vw.d.band_key[c];
    if (key == kBandUntrusted || key == kBandNoGap) return false;
    const float a1 = vw.d.band_lat[c * kBandEntries + e1];
    const float a2 = dsla == 0.0f ? a1 : vw.d.band_lat[c * kBandEntries + e2];
    if (!(a1 <= 999.0f) || !(a2 <= 999.0f)) return false;
    const float la = dsla == 0.0f ? a1 : (a2 - a1) * dsla + a1;
    lo = std::min(lo, la);
    hi = std::max(hi, la);
  }
  return true;
}

// The conjugate place of the point's own line, linear in latitude between
// the two entries around slar among the columns cs, from the entries whose
// line was found only (their weights made whole again).  Returns the
// share of the weight found: 0 where the searches of all of them failed.
double own_conjugate_linear(const View& vw, const Columns& cs, double slar, float& slac,
                            float& sloc) {
  const double f = std::floor(slar);
  const double t = slar - f;
  double v[3] = {0.0, 0.0, 0.0}, wsum = 0.0, wall = 0.0;
  for (int a = 0; a < 2; ++a) {
    const int e = 30 - (int(f) + a);
    if (e < 0 || e >= kBandEntries) return 0.0;
    const double wl = a == 0 ? 1.0 - t : t;
    for (int q = 0; q < cs.n; ++q) {
      const std::size_t i = cs.c[q] * kBandEntries + e;
      const double w = std::fabs(wl * cs.w[q]);
      wall += w;
      if (!(vw.d.own_rbm[i] <= 999.0f)) continue;
      wsum += w;
      for (int c = 0; c < 3; ++c) v[c] += w * vw.d.own_conj[i * 3 + c];
    }
  }
  if (wsum == 0.0) return 0.0;
  double la = 0, lo = 0;
  direction_angles(v[0], v[1], v[2], la, lo);
  slac = float(la);
  sloc = float(lo);
  return wsum / wall;
}

// Whether every entry around slar in the columns cs was searched for its
// own line at the build (the gap and kOwnMargin entries beyond it).
bool own_lines_searched(const View& vw, const Columns& cs, double slar) {
  const int w = int(std::floor(slar));
  for (int e = 30 - w - 1; e <= 30 - w; ++e)
    for (int q = 0; q < cs.n; ++q) {
      const std::int32_t key = vw.d.band_key[cs.c[q]];
      if (e < key_jcn(key) - 61 - kOwnMargin || e > key_jcs(key) - 61 + kOwnMargin) return false;
    }
  return true;
}

// The range of CGM latitudes the exact path gives to a conjugate point at
// (slac, sloc): the plain table's, else its plain trace's (one short
// trace), else the bridge's candidates.
bool conjugate_range(const View& vw, const CgmModel* model, float slac, float sloc, float rh,
                     float& lo, float& hi) {
  if (!(std::fabs(slac) <= 90.0f)) return false;
  double v[kFwdComps];
  float clac = 0, cloc = 0, pm = 0;
  const std::uint8_t kind = plain_forward(vw, slac, sloc, clac, cloc, v);
  if (kind == CgmTables::kGood || kind == CgmTables::kGoodSouth) {
    lo = hi = clac;
    return true;
  }
  if (kind != CgmTables::kBridge && model == nullptr) return false;
  if (kind != CgmTables::kBridge && plain_trace(*model, slac, sloc, rh, clac, cloc, pm)) {
    lo = hi = clac;
    return true;
  }
  Columns cc;
  return bridge_range(vw, sloc, slac, cc, lo, hi);
}

// Whether the exact path's answer at a point whose plain trace fails is
// surely one the caller drops: no L (its own line has no field minimum),
// or a pair farther than tol from a mirror (the point on the bridge, its
// conjugate, the own line's end rounded as the driver rounds it, on the
// plain path or the bridge as well).  Where the own lines around are
// partly found, both must hold: the point's own search may fail (no L) or
// find a line near the found ones.  False where the tables cannot tell.
bool surely_dropped(const View& vw, const CgmModel& model, float lat, float lon, float rh,
                    float tol) {
  Columns cs;
  float lo1 = 0, hi1 = 0;
  if (!bridge_range(vw, lon, lat, cs, lo1, hi1)) return false;
  if (!own_lines_searched(vw, cs, lat)) return false;
  float rbm = 0, slac = 0, sloc = 0;
  float margin = kPairMargin;
  if (!band_own_line(vw, cs, lat, rbm, slac, sloc)) {
    const double found = own_conjugate_linear(vw, cs, lat, slac, sloc);
    if (found == 0.0) return true;  // no line around: no L
    margin = found == 1.0 ? kPairMarginLinear : kPairMarginPartial;
  }
  slac = detail::round_hundredths(slac);
  sloc = detail::round_hundredths(sloc);
  float lo2 = 0, hi2 = 0;
  if (!conjugate_range(vw, &model, slac, sloc, rh, lo2, hi2)) return false;
  const float m = tol + margin;
  return lo1 + lo2 > m || hi1 + hi2 < -m;
}

// The same for a bridged point whose own answer is known (clar, rbm and
// the conjugate's place rounded as the driver rounds it): no L, no
// conjugate, or its conjugate's CGM latitude, by the tables alone, surely
// not the mirror.  No trace.
bool pair_surely_dropped(const View& vw, float clar, float rbm, float slac, float sloc,
                         float tol) {
  if (!(clar <= 999.0f) || !(std::fabs(clar) < 60.0f)) return false;
  if (!(rbm <= 999.0f) || cut(rbm) > 999.0f) return true;  // no L
  if (!(slac <= 999.0f) || !(sloc <= 999.0f)) return true;   // no conjugate
  float lo = 0, hi = 0;
  if (!conjugate_range(vw, nullptr, slac, sloc, 0.0f, lo, hi)) return false;
  const float m = tol + kPairMargin;
  return clar + lo > m || clar + hi < -m;
}

// corgeo for the conjugate of a plain band point, with its closing check
// near the equator from the tables where they can tell: geocor at the
// place found and, where that fails, the bridge's candidates in the columns
// around it instead of the exact path's whole meridian table there
// (geolow: some 60 traces and three field-minimum searches).  The check
// asks only whether the bridged CGM latitude reproduces cla within a
// degree; where a candidate comes within kPairMargin of that limit, geolow
// decides.
void checked_corgeo(const View& vw, const CgmModel& model, float& sla, float& slo, float rh,
                    float cla, float clo, float& pmi) {
  CgmContext ctx = model.context();
  ctx.nm = 10;
  float dla = 0, dlo = 0;
  if (!corgeo_traced(ctx, sla, slo, rh, dla, dlo, cla, clo, pmi)) return;
  if (!corgeo_needs_check(sla, cla)) return;
  float daa = 0, doo = 0, clas = 0, clos = 0, pmm = 0;
  geocor(ctx, sla, slo, rh, daa, doo, clas, clos, pmm);
  if (clas > 999.0f && std::fabs(sla) <= 30.0f) {
    // |cla| - |x| for the candidates x in [lo, hi].
    Columns cs;
    float lo = 0, hi = 0;
    int verdict = -1;  // 0: reproduced, 1: not, -1: the tables cannot tell
    if (bridge_range(vw, slo, sla, cs, lo, hi)) {
      const float a = std::fabs(cla);
      const float amin = (lo <= 0.0f && hi >= 0.0f) ? 0.0f : std::min(std::fabs(lo), std::fabs(hi));
      const float amax = std::max(std::fabs(lo), std::fabs(hi));
      const float dmin = a < amin ? amin - a : a > amax ? a - amax : 0.0f;
      const float dmax = std::max(std::fabs(a - amin), std::fabs(a - amax));
      if (dmin >= 1.0f + kPairMargin) verdict = 1;
      else if (dmax < 1.0f - kPairMargin) verdict = 0;
    }
    if (verdict < 0) {
      // The bridge at the place found, on its own meridian table from the
      // columns and its pass ends traced: the exact bits where it runs the
      // searches itself (false), else within the tables' error, some 0.05
      // degree at worst; the whole meridian table of the exact path only
      // where that could tip the verdict.
      float rbm = cgm_fill, slac = cgm_fill, sloc = cgm_fill;
      const bool from_table =
          bridge_values(vw, model, sla, slo, rh, nullptr, true, clas, clos, rbm, slac, sloc);
      if (from_table &&
          !(clas <= 999.0f &&
            std::fabs(std::fabs(std::fabs(cla) - std::fabs(clas)) - 1.0f) >= kPairMargin))
        geolow(ctx, sla, slo, rh, clas, clos, rbm, slac, sloc);
    } else {
      clas = verdict == 1 ? cgm_fill : cla;
    }
  }
  // Beyond 30 degrees geolow gives no CGM latitude: clas stays a fill.
  corgeo_reject(ctx, sla, slo, cla, clas, pmi);
}

// The answer for such a point: its place, fills for the rest.
Source dropped_answer(float lat, float lon, Array2<float, 11, 4>& dat) {
  dat(1, 1) = lat;
  dat(2, 1) = lon;
  for (int i = 3; i <= 5; ++i) dat(i, 1) = cgm_fill;
  for (int i = 1; i <= 5; ++i) dat(i, 2) = cgm_fill;
  fill_rest(dat);
  return Source::dropped;
}

// A forward point whose plain stencil is not all good: the band near the
// magnetic equator and its edge.  Answered from the band's columns where
// the exact path surely takes its low-latitude bridge, or where the plain
// trace (geocor, one trace) says that it does; a point where the trace
// succeeds gets the exact plain path (the conjugate traced by corgeo), one
// that the table cannot tell the whole exact path.
Source band_point(const CgmModel& model, const View& vw, std::uint8_t kind, float lat, float lon,
                  float hi, float rh, Array2<float, 11, 4>& dat, LowLatitudeCache* low,
                  const Needs& needs) {
  const auto exact = [&] {
    model.coordinates(1, hi, dat, low);
    return Source::exact_untrusted;
  };
  if (!(std::fabs(lat) <= 30.0f)) return exact();
  // The plain trace surely fails where it fails at every node around.
  const bool pairs = needs.mirror_tolerance >= 0.0f;
  if (pairs && kind == CgmTables::kBridge &&
      surely_dropped(vw, model, lat, lon, rh, needs.mirror_tolerance))
    return dropped_answer(lat, lon, dat);
  Columns cs;
  float clar = 0, clor = 0, rbm = 0, slac = 0, sloc = 0;
  bool sure = false;
  const bool band = band_columns(vw, lon, cs) && band_cgm(vw, cs, lat, clar, clor) &&
                    band_own_line(vw, cs, lat, rbm, slac, sloc);
  sure = kind == CgmTables::kBridge;
  if (!(band && sure)) {
    float pcla = 0, pclo = 0, pmr = 0;
    if (plain_trace(model, lat, lon, rh, pcla, pclo, pmr)) {
      // The plain path of the driver, with its bits: the conjugate point
      // has the opposite CGM latitude on the same CGM meridian.
      float slc = cgm_fill, slo = cgm_fill, pmc = 0;
      const bool table = plain_conjugate(vw, pcla, pclo, rh, slc, slo, pmc);
      if (!table) {
        // corgeo, its check near the equator from the tables where they
        // can tell.
        slc = slo = cgm_fill;
        checked_corgeo(vw, model, slc, slo, rh, -pcla, pclo, pmc);
        pmc = cut(pmc);
      }
      put_pair(dat, {lat, lon, pcla, pclo, cut(pmr)},
               {slc, slo, -pcla, pclo, pmc});
      return table ? Source::table : Source::exact_untrusted;
    }
    if (pairs && kind != CgmTables::kBridge &&
        surely_dropped(vw, model, lat, lon, rh, needs.mirror_tolerance))
      return dropped_answer(lat, lon, dat);
    if (!band) {
      return bridged_point(vw, model, lat, lon, rh, low, dat, needs);
    }
  }
  // The bridge: the conjugate point rounded to hundredths as the driver
  // does, then its own CGM coordinates.
  slac = detail::round_hundredths(slac);
  sloc = detail::round_hundredths(sloc);
  float clac = 0, cloc = 0, pmc = 0;
  if (!(slac <= 999.0f) || !(sloc <= 999.0f) ||
      !conjugate_cgm(vw, model, slac, sloc, rh, clac, cloc, pmc))
    return exact();
  put_pair(dat, {lat, lon, clar, clor, cut(rbm)},
           {slac, sloc, clac, cloc, pmc});
  return Source::table;
}
}  // namespace

Source CgmTables::coordinates(const CgmModel& model, int icor, float hi,
                              Array2<float, 11, 4>& dat, LowLatitudeCache* low,
                              const Needs& needs) const {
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
  double wh[4], whl[4];
  int k0 = 0;
  const int m = height_weights(grid_.heights, data_->height_degree, hi, k0, wh, whl);
  float whf[4];
  for (int a = 0; a < m; ++a) whf[a] = float(wh[a]);
  const Data& d = *data_;

  if (icor == 1) {
    const View vw{d, grid_, nlat_, nlon_, plane, k0, m, wh, whf, whl};
    double v[kFwdComps];
    float clar = 0, clor = 0, conj[2] = {0, 0};
    const std::uint8_t kind = plain_forward(vw, lat, lon, clar, clor, v, false, conj);
    if (kind == kOther || kind == kBridge)
      return band_point(model, vw, kind, lat, lon, hi, rh, dat, low, needs);
    float raw_r = geocor_raw_l(clar, rh), raw_c = corgeo_raw_l(-clar, rh);
    if (near_cut_limit(raw_r) || near_cut_limit(raw_c)) {
      plain_forward(vw, lat, lon, clar, clor, v, true, conj);
      raw_r = geocor_raw_l(clar, rh);
      raw_c = corgeo_raw_l(-clar, rh);
    }
    if (near_cut(raw_r) || near_cut(raw_c)) {
      // So near the 16 Earth radii cut the interpolated latitude cannot
      // tell on which side L falls.  Both L of the exact path are the
      // trace's formulas of the point's own CGM latitude (the conjugate's
      // CGM position is the point's with the latitude's sign turned), so
      // geocor at the point decides both exactly, with the exact path's
      // CGM position; the conjugate's place, far from any limit, stays the
      // table's (the second trace, corgeo, is not needed).
      float pcla = 0, pclo = 0, ppmr = 0;
      if (!plain_trace(model, lat, lon, rh, pcla, pclo, ppmr)) return exact(Source::exact_untrusted);
      put_pair(dat, {lat, lon, pcla, pclo, cut(ppmr)},
               {conj[0], conj[1], -pcla, pclo, cut(corgeo_raw_l(-pcla, rh))});
      return Source::table_traced;
    }
    const float pmr = cut(raw_r), pmc = cut(raw_c);
    put_pair(dat, {lat, lon, clar, clor, pmr},
             {conj[0], conj[1], -clar, clor, pmc});
    return Source::table;
  }

  // Inverse: the point at (lat, lon), its conjugate at (-lat, lon), both in
  // the inverse table; the CGM equator itself is the trace's (its warning).
  if (std::fabs(lat) < 0.1f) return exact(Source::exact_untrusted);
  const float clor = std::fabs(lat) == 90.0f ? 360.0f : lon;
  float geo[2][2];
  bool filled[2];
  // Both stencils' nodes asked for before either is read.
  Stencil st[2];
  for (int p = 0; p < 2; ++p) {
    make_stencil(p == 0 ? lat : -lat, clor, grid_, nlat_, nlon_, st[p]);
    prefetch_nodes(d.inv.data(), plane, kInvLanes, st[p], k0, m);
  }
  double v[2][kInvComps] = {};
  for (int p = 0; p < 2; ++p) {
    const float cl = p == 0 ? lat : -lat;
    const Stencil& s = st[p];
    const std::uint8_t kind = corner_kind<kInvLanes, kInvComps>(d.inv.data(), plane, s, k0, m);
    if (kind == kOther) return exact(Source::exact_untrusted);
    filled[p] = kind == kFill;
    if (!filled[p] && near_cut(corgeo_raw_l(cl, rh))) return exact(Source::exact_untrusted);
    if (!filled[p]) stencil_sum<kInvLanes / 4>(d.inv.data(), kInvComps, plane, s, k0, m, whf, v[p]);
  }
  // Both places' angles in one call of the lane arc tangent.
  float angles[4];
  direction_angles(v[0], v[1], angles);
  for (int p = 0; p < 2; ++p) {
    geo[p][0] = filled[p] ? cgm_fill : angles[2 * p];
    geo[p][1] = filled[p] ? cgm_fill : angles[2 * p + 1];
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
// The first comps of each node's lanes.
void put_packed(std::string& s, const NodeValues& v, std::size_t nodes, int comps,
                int lanes) {
  s.reserve(s.size() + nodes * comps * sizeof(float));
  for (std::size_t n = 0; n < nodes; ++n)
    s.append(reinterpret_cast<const char*>(&v[n * lanes]), comps * sizeof(float));
}
struct Reader {
  std::string_view s;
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
  // comps floats per node into nodes of `lanes` floats, the rest zero.
  void get_spread(NodeValues& v, std::size_t nodes, int comps, int lanes) {
    const std::size_t run = std::size_t(comps) * sizeof(float);
    need(nodes * run);
    v.assign(nodes * lanes, 0.0f);
    for (std::size_t n = 0; n < nodes; ++n) std::memcpy(&v[n * lanes], s.data() + pos + n * run, run);
    pos += nodes * run;
  }
  void need(std::size_t n) {
    if (s.size() - pos < n) throw std::runtime_error("CGM tables: content cut short");
  }
};
// Whether ok holds for every value of v: no branch per value, so that the
// checks of a load (some 13 million values on the standard grid) run in
// vectors.
template <class V, class F>
bool all_values(const V& v, F ok) {
  bool good = true;
  for (const auto& x : v) good &= ok(x);
  return good;
}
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
  // The node values without the padding of memory.
  const std::size_t nodes = data_->fwd_kind.size();
  put_vec(s, data_->fwd_kind);
  put_packed(s, data_->fwd, nodes, kFwdComps, kFwdLanes);
  put_vec(s, data_->inv_kind);
  put_packed(s, data_->inv, nodes, kInvComps, kInvLanes);
  put_vec(s, data_->band_key);
  put_vec(s, data_->band_lat);
  put_vec(s, data_->band_lon);
  put_vec(s, data_->own_rbm);
  put_vec(s, data_->own_conj);
  put_vec(s, data_->north_reach);
  put_vec(s, data_->south_reach);
  put_vec(s, data_->edge_rla);
  return s;
}

CgmTables CgmTables::from_bytes(std::string_view bytes) {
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
  r.get_spread(d.fwd, nodes, kFwdComps, kFwdLanes);
  r.get_vec(d.inv_kind, nodes);
  r.get_spread(d.inv, nodes, kInvComps, kInvLanes);
  const std::size_t columns = std::size_t(nh) * nlon;
  r.get_vec(d.band_key, columns);
  r.get_vec(d.band_lat, columns * kBandEntries);
  r.get_vec(d.band_lon, columns * kBandEntries);
  r.get_vec(d.own_rbm, columns * kBandEntries);
  r.get_vec(d.own_conj, columns * kBandEntries * 3);
  r.get_vec(d.north_reach, columns);
  r.get_vec(d.south_reach, columns);
  r.get_vec(d.edge_rla, columns * kBandEntries);
  if (r.pos != bytes.size()) throw std::runtime_error("CGM tables: trailing content");
  const bool kinds =
      all_values(d.fwd_kind, [](std::uint8_t k) {
        return (k == kOther) | (k == kGood) | (k == kGoodSouth) | (k == kBridge);
      }) &
      all_values(d.inv_kind, [](std::uint8_t k) { return (k == kGood) | (k == kFill); });
  if (!kinds) throw std::runtime_error("CGM tables: bad node");
  // Unit vectors and u: |v| <= 1.0001 is false for NaN and the infinities too.
  const auto unit = [](float v) { return std::fabs(v) <= 1.0001f; };
  if (!(all_values(d.fwd, unit) & all_values(d.inv, unit)))
    throw std::runtime_error("CGM tables: bad value");
  for (std::int32_t k : d.band_key) {
    const bool edges = key_jcn(k) >= 61 && key_jcn(k) < key_jcs(k) && key_jcs(k) <= 121 &&
                       (k >> 16) == key_jcn(k);
    if (k != kBandUntrusted && k != kBandNoGap && !edges)
      throw std::runtime_error("CGM tables: bad band column");
  }
  for (std::size_t c = 0; c < columns; ++c)
    if (d.north_reach[c] < 60 || d.north_reach[c] > 91 || d.south_reach[c] < 91 ||
        d.south_reach[c] > 122)
      throw std::runtime_error("CGM tables: bad band column");
  const auto angle = [](float v) { return v == cgm_fill || (std::isfinite(v) && std::fabs(v) <= 720.0f); };
  for (float v : d.band_lat)
    if (!angle(v)) throw std::runtime_error("CGM tables: bad value");
  for (float v : d.band_lon)
    if (!angle(v)) throw std::runtime_error("CGM tables: bad value");
  for (float v : d.own_rbm)
    if (!(v == cgm_fill || (std::isfinite(v) && v > 0.0f && v < 999.0f)))
      throw std::runtime_error("CGM tables: bad value");
  for (float v : d.own_conj)
    if (!std::isfinite(v) || std::fabs(v) > 1.0001f) throw std::runtime_error("CGM tables: bad value");
  for (float v : d.edge_rla)
    if (!(v == cgm_fill || (std::isfinite(v) && std::fabs(v) <= 90.0f)))
      throw std::runtime_error("CGM tables: bad value");
  index_cells(d, t.grid_, nlat, nlon);
  return t;
}

}  // namespace kolve::cgmtables
