// kolve dip, kolve field, kolve lshell: the file-driven main field model.
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>

#include "base/atan2f.h"
#include "services/point_values.h"
#include "services/rows.h"
#include "commands.h"
#include "services/model_year.h"
#include "services/year_warnings.h"
#include "units.h"
#include "mainfield/lshell_step.h"
#include "mainfield/model.h"

namespace kolve::services {

namespace {
// One degree in radians as the 32-bit constant umr that the model
// preparation sets and the dip routine divides its angles by.
constexpr float kUmr = 0.0174532924f;

// The angles of the horizontal field, from the field components (Gauss),
// in 32 bits and converted to degrees by the same 32-bit umr as the dip
// routine's angles.  The declination is the angle of the horizontal field
// east of geographic north over the whole circle, atan2(east, north), -180
// to 180 (the dip routine's arc sine of east / horizontal folds it into -90
// to 90, which is wrong wherever the field points south of east or west:
// near the magnetic poles); the inclination is atan2(down, horizontal),
// positive downward, -90 to 90.  The arc tangent is the library's own
// (base/atan2f.h), which has the bits of the C library's atan2f on the
// system it follows and the same bits everywhere else, in the point
// kernels and, over whole blocks in vector lanes, in the block kernels.
float horizontal_of(float bn, float be) { return std::sqrt(bn * bn + be * be); }
float declination_of(float bn, float be) { return atan2_float(be, bn) / kUmr; }
float inclination_of(float bn, float be, float bd) {
  return atan2_float(bd, horizontal_of(bn, be)) / kUmr;
}

// The angles of a block of components, as the functions above give them
// point by point: hz[j] = horizontal_of(bn[j], be[j]), dec[j] =
// declination_of(...) and, when inc is not null, inc[j] = inclination_of.
void angles_of(std::size_t n, const float* bn, const float* be, const float* bd, float* hz,
               float* dec, float* inc) {
  for (std::size_t j = 0; j < n; ++j) hz[j] = horizontal_of(bn[j], be[j]);
  atan2_float_lanes(std::span(be, n), std::span(bn, n), std::span(dec, n));
  for (std::size_t j = 0; j < n; ++j) dec[j] = dec[j] / kUmr;
  if (inc == nullptr) return;
  atan2_float_lanes(std::span(bd, n), std::span<const float>(hz, n), std::span(inc, n));
  for (std::size_t j = 0; j < n; ++j) inc[j] = inc[j] / kUmr;
}

// ---- dip ---------------------------------------------------------------------
// The point values in the order of every field-model subcommand.
enum { d_lat, d_lon, d_height, d_year };

void evaluate_dip(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, d_lat);
  const float lon = real_of(inv, p, d_lon);
  const float year = real_of(inv, p, d_year);
  const float height = real_of(inv, p, d_height);
  check_latitude(lat, "latitude");
  check_height(height);
  const FieldModel& model = field_model_of_year(inv, year, em.year_notes());
  // One synthesis: the dip routine's angles and the declination over the
  // whole circle from the same field components.
  const FieldComponents b = model.field(lat, lon, height);
  const DipAngles a = model.dip_angles(lat, b);
  em.row({Cell::real(declination_of(b.north, b.east)), Cell::real(a.dip), Cell::real(a.dipl),
          Cell::real(a.modip)});
}

// ---- field -------------------------------------------------------------------
enum { f_lat, f_lon, f_height, f_year, f_model, f_rates };

// The columns of the field, and with --rates their annual changes after them.
const std::vector<Field> kFieldColumns = {
    {"north", "nT", "northward component of the main field"},
    {"east", "nT", "eastward component of the main field"},
    {"down", "nT", "downward component of the main field"},
    {"total", "nT", "total intensity of the main field"},
    {"horizontal", "nT", "horizontal intensity of the main field"},
    {"dec", "degrees", "magnetic declination (positive east)"},
    {"inc", "degrees", "magnetic inclination (positive downward)"},
};
const std::vector<Field> kFieldAndRateColumns = [] {
  std::vector<Field> f = kFieldColumns;
  f.insert(f.end(), {
                        {"north_rate", "nT/year", "annual change of the northward component"},
                        {"east_rate", "nT/year", "annual change of the eastward component"},
                        {"down_rate", "nT/year", "annual change of the downward component"},
                        {"total_rate", "nT/year", "annual change of the total intensity"},
                        {"horizontal_rate", "nT/year", "annual change of the horizontal intensity"},
                        {"dec_rate", "degrees/year", "annual change of the declination"},
                        {"inc_rate", "degrees/year", "annual change of the inclination"},
                    });
  return f;
}();

const std::vector<Field>& field_columns(const Invocation& inv) {
  return inv.has(f_rates) ? kFieldAndRateColumns : kFieldColumns;
}

void evaluate_field(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, f_lat);
  const float lon = real_of(inv, p, f_lon);
  const float height = real_of(inv, p, f_height);
  const float year = real_of(inv, p, f_year);
  check_latitude(lat, "latitude");
  check_height(height);
  const FieldModel& model = field_model_of_year(inv, year, em.year_notes());
  const FieldComponents b = model.field(lat, lon, height);
  const float bn = b.north, be = b.east, bd = b.down, babs = b.total;
  if (!inv.has(f_rates)) {
    em.row({Cell::real(nanotesla(bn)), Cell::real(nanotesla(be)), Cell::real(nanotesla(bd)),
            Cell::real(nanotesla(babs)), Cell::real(nanotesla(horizontal_of(bn, be))),
            Cell::real(declination_of(bn, be)), Cell::real(inclination_of(bn, be, bd))});
    return;
  }
  const FieldChange r = model.change(lat, lon, height, b);
  em.row({Cell::real(nanotesla(bn)), Cell::real(nanotesla(be)), Cell::real(nanotesla(bd)),
          Cell::real(nanotesla(babs)), Cell::real(nanotesla(horizontal_of(bn, be))),
          Cell::real(declination_of(bn, be)), Cell::real(inclination_of(bn, be, bd)),
          Cell::real(nanotesla(r.north)), Cell::real(nanotesla(r.east)),
          Cell::real(nanotesla(r.down)), Cell::real(nanotesla(r.total)),
          Cell::real(nanotesla(r.horizontal)), Cell::real(r.dec), Cell::real(r.inc)});
}

// ---- dip and field in blocks -----------------------------------------------
// The points of a block are grouped by year; each group whose year needs no
// warning goes through one block synthesis of its model, and its rows are
// computed from the components exactly as the kernels above compute them.
// Everything else (a value missing or out of range, a year with a warning
// or refused, a file that cannot be read) is left to the kernels.

// A missing value of the array results, as number_of(Cell::real(v)) gives.
float cell_number(float v) { return std::isfinite(v) ? v : std::numeric_limits<float>::quiet_NaN(); }

// A group of points of one year of a block, synthesised: point j of the
// group is point idx[j] of the block (idx[j] = j when whole), with its
// values lat, lon, height, its components bn, be, bd, ba (Gauss) and their
// horizontal intensity hz (Gauss), declination dec and inclination inc
// (degrees; inc only where asked for).
struct Group {
  const FieldModel& model;
  std::size_t count;
  bool whole;
  const std::size_t* idx;
  const float *lat, *lon, *height, *bn, *be, *bd, *ba, *hz, *dec, *inc;
  FieldComponents b(std::size_t j) const { return FieldComponents{bn[j], be[j], bd[j], ba[j]}; }
};

// Calls rows(group) for each group of points of one year (Group).  The
// options are (lat, lon, height, year) at indices 0..3, as both kernels
// have them.
template <class Rows>
void field_groups(const Invocation& inv, const PointBlock& blk, BlockResult& out, bool with_inc,
                  Rows&& rows) {
  const std::size_t n = blk.n;
  if (n > kMaxBlockPoints) return;
  // usable[i]: the point's values are there and within range.  The values
  // are gathered once; a block of one year (the usual case) is synthesised
  // from them as they are.
  unsigned char usable[kMaxBlockPoints];
  float all_lat[kMaxBlockPoints], all_lon[kMaxBlockPoints], all_height[kMaxBlockPoints];
  std::uint32_t year_bits[kMaxBlockPoints];
  for (std::size_t i = 0; i < n; ++i) {
    const Value &a = blk.value(inv, 0, i), &o = blk.value(inv, 1, i), &h = blk.value(inv, 2, i),
                &y = blk.value(inv, 3, i);
    usable[i] = a.set && o.set && h.set && y.set && a.r >= -90.0f && a.r <= 90.0f &&
                h.r >= -100.0f && h.r <= 1.0e6f;
    all_lat[i] = a.r;
    all_lon[i] = o.r;
    all_height[i] = h.r;
    year_bits[i] = std::bit_cast<std::uint32_t>(y.r);
  }
  std::size_t idx[kMaxBlockPoints];
  float lat_g[kMaxBlockPoints], lon_g[kMaxBlockPoints], height_g[kMaxBlockPoints];
  float bn[kMaxBlockPoints], be[kMaxBlockPoints], bd[kMaxBlockPoints], ba[kMaxBlockPoints];
  float hz[kMaxBlockPoints], dec[kMaxBlockPoints], inc[kMaxBlockPoints];
  for (std::size_t first = 0; first < n; ++first) {
    if (!usable[first]) continue;
    const std::uint32_t bits = year_bits[first];
    const float year = std::bit_cast<float>(bits);
    std::size_t count = 0;
    for (std::size_t i = first; i < n; ++i) {
      if (!usable[i] || year_bits[i] != bits) continue;
      usable[i] = 0;  // taken, by this group or by the kernel
      idx[count++] = i;
    }
    // The whole block in one year: its values as gathered.
    const bool whole = count == n;
    const float* lat = whole ? all_lat : lat_g;
    const float* lon = whole ? all_lon : lon_g;
    const float* height = whole ? all_height : height_g;
    if (!whole)
      for (std::size_t j = 0; j < count; ++j) {
        lat_g[j] = all_lat[idx[j]];
        lon_g[j] = all_lon[idx[j]];
        height_g[j] = all_height[idx[j]];
      }
    const FieldModel* model = nullptr;
    try {
      YearNotes notes;
      model = &field_model_of_year(inv, year, notes);
      // A year with a warning is the kernel's: it notes it for each point.
      if (notes.kinds != 0) model = nullptr;
    } catch (const std::exception&) {
      model = nullptr;
    }
    if (model == nullptr) continue;
    const std::span<const float> la(lat, count), lo(lon, count), he(height, count);
    model->field_block(la, lo, he, std::span(bn, count), std::span(be, count),
                       std::span(bd, count), std::span(ba, count));
    angles_of(count, bn, be, bd, hz, dec, with_inc ? inc : nullptr);
    rows(Group{*model, count, whole, idx, lat, lon, height, bn, be, bd, ba, hz, dec, inc});
    for (std::size_t j = 0; j < count; ++j) out.done[idx[j]] = 1;
  }
}

// Column `field` of the group's points: value(j) of point j, as a cell's
// number (NaN for a missing value).  Column by column, so that a whole
// block is one plain loop over the column.
template <class Value>
void put_column(BlockResult& out, std::size_t field, const Group& g, Value&& value) {
  float* const c = out.column[field];
  if (c == nullptr) return;
  if (g.whole) {
    for (std::size_t j = 0; j < g.count; ++j) c[j] = cell_number(value(j));
  } else {
    for (std::size_t j = 0; j < g.count; ++j) c[g.idx[j]] = cell_number(value(j));
  }
}

void evaluate_dip_block(const Invocation& inv, const Prepared&, const PointBlock& blk,
                        BlockResult& out) {
  field_groups(inv, blk, out, false, [&](const Group& g) {
    put_column(out, 0, g, [&](std::size_t j) { return g.dec[j]; });
    float* const c[3] = {out.column[1], out.column[2], out.column[3]};
    for (std::size_t j = 0; j < g.count; ++j) {
      const DipAngles a = g.model.dip_angles(g.lat[j], g.b(j));
      const std::size_t i = g.idx[j];
      if (c[0] != nullptr) c[0][i] = cell_number(a.dip);
      if (c[1] != nullptr) c[1][i] = cell_number(a.dipl);
      if (c[2] != nullptr) c[2][i] = cell_number(a.modip);
    }
  });
}

void evaluate_field_block(const Invocation& inv, const Prepared&, const PointBlock& blk,
                          BlockResult& out) {
  const bool rates = inv.has(f_rates);
  field_groups(inv, blk, out, true, [&](const Group& g) {
    put_column(out, 0, g, [&](std::size_t j) { return nanotesla(g.bn[j]); });
    put_column(out, 1, g, [&](std::size_t j) { return nanotesla(g.be[j]); });
    put_column(out, 2, g, [&](std::size_t j) { return nanotesla(g.bd[j]); });
    put_column(out, 3, g, [&](std::size_t j) { return nanotesla(g.ba[j]); });
    put_column(out, 4, g, [&](std::size_t j) { return nanotesla(g.hz[j]); });
    put_column(out, 5, g, [&](std::size_t j) { return g.dec[j]; });
    put_column(out, 6, g, [&](std::size_t j) { return g.inc[j]; });
    if (!rates) return;
    float* c[7];
    for (std::size_t f = 0; f < 7; ++f) c[f] = out.column[7 + f];
    const auto put = [&](std::size_t f, std::size_t i, float v) {
      if (c[f] != nullptr) c[f][i] = cell_number(v);
    };
    for (std::size_t j = 0; j < g.count; ++j) {
      const FieldChange r = g.model.change(g.lat[j], g.lon[j], g.height[j], g.b(j));
      const std::size_t i = g.idx[j];
      put(0, i, nanotesla(r.north));
      put(1, i, nanotesla(r.east));
      put(2, i, nanotesla(r.down));
      put(3, i, nanotesla(r.total));
      put(4, i, nanotesla(r.horizontal));
      put(5, i, r.dec);
      put(6, i, r.inc);
    }
  });
}

// ---- lshell ------------------------------------------------------------------
enum { l_lat, l_lon, l_height, l_year, l_step };

// The tracer's step is one for the whole run: a bad one is a command-line
// error, found before any point.
void prepare_lshell(const Invocation& inv) {
  const float step = inv.base.v[l_step].r;
  if (!(step >= kShellMinStep && step <= kShellMaxStep))
    throw UsageError("--step: " + format_real(step) + " is outside " + format_real(kShellMinStep) +
                     " to " + format_real(kShellMaxStep));
}

void evaluate_lshell(const Invocation& inv, const Prepared&, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, l_lat);
  const float lon = real_of(inv, p, l_lon);
  const float height = real_of(inv, p, l_height);
  const float year = real_of(inv, p, l_year);
  check_latitude(lat, "latitude");
  check_height(height);
  // igrf_sub on the model prepared once for the year, so that a batch does
  // not read the coefficient files per point.
  const LShellValue v =
      field_model_of_year(inv, year, em.year_notes()).lshell(lat, lon, height, real_of(inv, p, l_step));
  em.row({Cell::real(v.l), Cell::integer(v.icode), Cell::real(v.dipl),
          Cell::real(nanotesla(v.babs))});
}

const char* kLat = "geodetic latitude, degrees north, -90 to 90";
const char* kLon = "longitude, degrees east, any finite value (beyond +-1000 first reduced to 0..360)";
const char* kYear = kDecimalYearHelp;
const char* kHeight = "height above the ellipsoid, km, -100 to 1000000";
// dip has no default height: the modified dip of the ionosphere is taken at
// 300 km, the surface's declination differs from it by up to a degree.
const char* kDipHeight =
    "height above the ellipsoid, km, -100 to 1000000 (no default; 300 is the usual height of "
    "the ionosphere's modified dip, as series takes it, 0 the surface)";
const char* kDipHeightWhy =
    "300 km is the usual height of the ionosphere's modified dip, 0 the Earth's surface";
}  // namespace

const Command kDipCommand = {
    "dip",
    "declination, dip, dip latitude and modified dip of the main field",
    "Declination, inclination (dip), dip latitude and modified dip latitude of the\n"
    "main field of the coefficient files of --model, degrees.  dec is the angle of the\n"
    "horizontal field east of geographic north over the whole circle, -180 to 180:\n"
    "atan2(east, north) of the field components in 32 bits (the library's own\n"
    "declination, an arc sine, folds it into -90 to 90; the two agree wherever the\n"
    "north component is positive).  dip is positive downward, asin(down/total);\n"
    "dipl = atan(tan(dip)/2); modip = atan(dip/sqrt(cos(lat))), dip in radians.  The\n"
    "model is prepared once per distinct year.",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true, false, nullptr, true},
        {"height", Kind::real, nullptr, kDipHeight, true, false, nullptr, false, kDipHeightWhy},
        {"year", Kind::year, nullptr, kYear, true},
        {"model", Kind::text, "igrf14", kFieldModelHelp, false, false, "SET"},
    },
    {
        {"dec", "degrees", "magnetic declination (positive east)"},
        {"dip", "degrees", "magnetic inclination (positive downward)"},
        {"dipl", "degrees", "dip latitude"},
        {"modip", "degrees", "modified dip latitude"},
    },
    nullptr,
    evaluate_dip,
    nullptr,
    true,
    nullptr,
    evaluate_dip_block,
};

const Command kFieldCommand = {
    "field",
    "main field vector of the coefficient files (nT, geodetic frame)",
    "North, east and down components and total intensity of the main field of the\n"
    "coefficient files, nT, in the local geodetic frame (north and east horizontal\n"
    "to the ellipsoid, down along its inward normal); then, from the same components\n"
    "in 32 bits, the horizontal intensity sqrt(north^2 + east^2) (nT), the\n"
    "declination dec = atan2(east, north) (degrees east of geographic north, -180 to\n"
    "180) and the inclination inc = atan2(down, horizontal) (degrees, positive\n"
    "downward, -90 to 90).  The model is prepared once per distinct year.\n"
    "--rates adds the annual change of every column (north_rate ... inc_rate; nT per\n"
    "year and degrees per year): the time derivative of the model as it is evaluated.\n"
    "Its coefficients are linear in time between two epochs (after the last epoch,\n"
    "with the secular variation; in the extrapolated years the same, with the year\n"
    "warning), so the components' rates are the synthesis of the coefficient\n"
    "differences per year, and at an epoch the rate of the interval that starts there.\n"
    "total, horizontal, dec and inc change by the chain rule from the components and\n"
    "their rates, in 32 bits like the field; dec_rate is empty where the horizontal\n"
    "field is below 1 nT (at a dip pole the declination has no meaning).",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true, false, nullptr, true},
        {"height", Kind::real, nullptr, kHeight, true},
        {"year", Kind::year, nullptr, kYear, true},
        {"model", Kind::text, "igrf14", kFieldModelHelp, false, false, "SET"},
        {"rates", Kind::flag, nullptr, "also the annual change of every column: north_rate, east_rate, down_rate, total_rate, horizontal_rate (nT/year), dec_rate, inc_rate (degrees/year)"},
    },
    // Every column a run can have (the array evaluation's result has one
    // per field); field_columns gives those of one run.
    kFieldAndRateColumns,
    nullptr,
    evaluate_field,
    field_columns,
    true,
    nullptr,
    evaluate_field_block,
};

const Command kLshellCommand = {
    "lshell",
    "McIlwain L, trace status, dip latitude and field strength",
    "McIlwain L (Earth radii) of the field line through the point, traced in the main\n"
    "field of the coefficient files; icode 1 normal, 2 the line dips below the Earth's\n"
    "surface, 3 the line reaches 20 Earth radii or more (L estimated at the dipole\n"
    "equator, 4 not traced); dip latitude (degrees) and total intensity (nT) at the point.\n"
    "The model is prepared once per distinct year.\n"
    "--step sets the tracer's integration step (in the inverse dipole coordinate z/d^2;\n"
    "its quadrature step scales with it, 0.03 at 0.2).  The default 0.2 gives the\n"
    "library's igrf_sub results bit for bit; smaller steps converge to the L of the true\n"
    "field line at a cost that grows as 1/step.  Relative error of L (against step\n"
    "0.002; 464 IGRF lines at latitudes -70 to 70, heights 0 and 300 km, 1965 to 2016.6)\n"
    "and time per point on one core:\n"
    "    step   median     worst      time\n"
    "    0.2    3.2e-4     3.7e-2     5.3 us\n"
    "    0.1    4.8e-5     2.0e-3     8.8 us\n"
    "    0.05   1.5e-5     1.8e-4     15 us\n"
    "    0.02   4.3e-6     1.4e-5     36 us\n"
    "    0.01   1.8e-6     5.7e-6     70 us",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true, false, nullptr, true},
        {"height", Kind::real, nullptr, kHeight, true},
        {"year", Kind::year, nullptr, kYear, true},
        {"step", Kind::real, "0.2", "integration step of the field-line trace, 0.0001 to 0.2 (smaller: more accurate, slower; see above)"},
        {"model", Kind::text, "igrf14", kFieldModelHelp, false, false, "SET"},
    },
    {
        {"L", "Earth radii", "McIlwain L"},
        {"icode", "1", "field-line trace status"},
        {"dipl", "degrees", "dip latitude"},
        {"babs", "nT", "total intensity of the main field"},
    },
    check_only<prepare_lshell>,
    evaluate_lshell,
    nullptr,
    true,
};

}  // namespace kolve::services
