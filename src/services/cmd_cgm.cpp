// kolve cgm: corrected geomagnetic coordinates of a point, its conjugate
// point and the footprints of both field lines.
#include <cmath>
#include <vector>

#include "services/geodesy.h"
#include "port/cgm.h"
#include "services/point_diagnostics.h"
#include "services/point_values.h"
#include "services/rows.h"
#include "services/year_warnings.h"
#include "commands.h"
#include "services/model_year.h"
#include "services/longitude.h"
#include "units.h"
#include "table_values.h"
#include "cgm/cgm_model.h"
#include "cgm/geolow.h"
#include "cgm_fast.h"

namespace kolve::services {

namespace {
enum {
  o_lat, o_lon, o_height, o_year, o_inverse, o_coordinates, o_geocentric, o_model, o_fast,
  o_build_tables, o_cache
};

// Fill values of the CGM routines: angles, coordinates and distances; field
// intensities; times in hours.
constexpr float kFillAngle = 999.99f;
constexpr float kFillField = 99999.0f;
constexpr float kFillHours = 99.99f;

// Row i (1-based) of the result table as a cell, its fill value missing.
// The longitudes (rows 2 and 4) are written from 0 to 360: the routines give
// their own results in that range, and the point's longitude, which they
// echo as it was given (-180 to 180, say), is put into it likewise.
Cell table_cell(int row, float v) {
  switch (row) {
    case 2:
    case 4: return v == kFillAngle ? Cell::missing() : Cell::real(longitude_0_360(v));
    case 6:
    case 8: return v == kFillField ? Cell::missing() : Cell::real(v);
    case 11: return v == kFillHours ? Cell::missing() : Cell::real(v);
    default: return v == kFillAngle ? Cell::missing() : Cell::real(v);
  }
}

const char* const kPointNames[4] = {"point", "conjugate", "footprint", "conjugate_footprint"};

bool is_fill(float v) { return !(v <= 999.0f); }  // a fill, or not a number

// The trace's answer in the equatorial band, where the field lines close
// below the height of the point or barely above it, is not dependable when
// the L value of the point or of its conjugate is missing though the CGM
// latitude is far from
// the polar caps (there L >= 16 is written as a fill by design, from about
// 75 degrees on), or when the conjugate's CGM latitude is not the mirror of
// the point's within 0.1 degree (both ends of a field line have the same
// apex, so their CGM latitudes are opposite).
constexpr float kMirrorTolerance = 0.1f;
constexpr float kPolarCap = 60.0f;

bool dependable(const Array2<float, 11, 4>& dat) {
  const float cla = dat(3, 1), clac = dat(3, 2);
  if (is_fill(cla)) return false;
  // No L at the point or at its conjugate (the low-latitude bridge may find
  // the conjugate's CGM coordinates but neither its place nor its L).
  if ((is_fill(dat(5, 1)) || is_fill(dat(5, 2))) && std::fabs(cla) < kPolarCap) return false;
  if (is_fill(clac)) return false;
  return std::fabs(cla + clac) <= kMirrorTolerance;
}

// Writes fills over what the trace gave for an undependable point: every
// value of the conjugate and of its footprint (columns 2 and 4); of the
// point and its footprint the CGM coordinates, L and what follows from them
// (overlap, azimuth, magnetic local time), and in the inverse direction,
// where the point's place is the trace's answer, also that place and the
// field there.  The poles (pla, plo) stay: they belong to the year.
void fill_undependable(bool inverse, int rows, Array2<float, 11, 4>& dat) {
  constexpr float kFill[12] = {0.0f,  999.99f, 999.99f, 999.99f, 999.99f, 999.99f,
                               99999.0f, 999.99f, 99999.0f, 999.99f, 999.99f, 99.99f};
  for (int j : {2, 4})
    for (int i = 1; i <= rows; ++i) dat(i, j) = kFill[i];
  for (int j : {1, 3}) {
    for (int i = 1; i <= rows; ++i) {
      const bool place = i <= 2 || (i >= 6 && i <= 8);
      if (inverse || !place) dat(i, j) = kFill[i];
    }
  }
}

// The latitudes of rows 1 of columns 2 to 4 (conjugate at the point's
// sphere height hs, footprints on the sphere) as geodetic latitudes.
void latitudes_to_geodetic(Generation g, int columns, float hs, Array2<float, 11, 4>& dat) {
  for (int j = 2; j <= columns; ++j) {
    if (is_fill(dat(1, j))) continue;
    dat(1, j) = sphere_to_geodetic_latitude(g, dat(1, j), j == 2 ? hs : 0.0f);
  }
}

void evaluate(const Invocation& inv, const Prepared& prepared, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, o_lat);
  const float lon = real_of(inv, p, o_lon);
  const float height = real_of(inv, p, o_height);
  const int year = int_of(inv, p, o_year);
  const bool inverse = inv.has(o_inverse);
  const bool geodetic = !inv.has(o_geocentric);
  check_latitude(lat, inverse ? "CGM latitude" : "latitude");
  check_height(height);
  use_calendar_year(inv, year, YearService::reference_field, em.year_notes());
  // The reference field and dipole of the generation and year, shared with
  // every other point and thread: nothing that ran before on this thread
  // can change the result.
  const CgmModel& model = table_model(inv.generation, year);
  const bool fast = inv.has(o_fast);
  const bool only = inv.has(o_coordinates) || fast;
  // The low-latitude meridian tables of this thread's points are kept for
  // the next ones (keyed by generation, year and dipole, so any mix of
  // points gives the same bits).
  LowLatitudeCache& low_latitude = thread_low_latitude_cache();
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
  const int icor = inverse ? -1 : 1;
  auto start = [&](float slat) {
    dat = Array2<float, 11, 4>{};
    if (icor == 1) {
      dat(1, 1) = slat;
      dat(2, 1) = lon;
    } else {
      dat(3, 1) = lat;
      dat(4, 1) = lon;
    }
  };
  // The trace works on the 6371.2 km sphere: a geodetic place becomes its
  // geocentric latitude and sphere height.  In the inverse direction the
  // place is the answer, so the sphere height that puts it at the given
  // height above the ellipsoid is found by repeating the conversion at the
  // latitude found (the latitude moves by a few hundredths of a degree per
  // km of height, the height by some 0.2 km per degree: two or three
  // rounds).
  float hs = height;
  if (geodetic && !inverse) {
    const SpherePlace sp = geodetic_to_sphere(inv.generation, lat, height);
    hs = sp.height;
    start(sp.lat);
  } else if (geodetic) {
    hs = sphere_height_of(inv.generation, lat, height);  // CGM latitude as a first guess
    for (int round = 0; round < 6; ++round) {
      start(lat);
      if (fast)
        fast_coordinates(prepared, model, icor, hs, dat, &low_latitude, em);
      else
        model.coordinates(icor, hs, dat, &low_latitude);
      if (is_fill(dat(1, 1))) break;
      const float next = sphere_height_of(inv.generation, dat(1, 1), height);
      const bool done = std::fabs(next - hs) <= 1e-4f;
      hs = next;
      if (done) break;
    }
    // The trial rounds report nothing (no sink): only the last trace below
    // speaks for the point.
    start(lat);
  } else {
    start(lat);
  }
  if (only) {
    // Rows 1 to 5 of the point and its conjugate point: the bits of the
    // full driver, without its footprints, field, angles and times.
    // With --fast, from the tables of the exact trace where they are
    // dependable, else by the trace itself.
    // The pairs that dependable() below would drop need not be traced.
    if (fast)
      fast_coordinates(prepared, model, icor, hs, dat, &low_latitude, em, kMirrorTolerance);
    else
      model.coordinates(icor, hs, dat, &low_latitude, em.diagnostics());
  } else {
    model.geocgm01(icor, hs, dat, pla, plo, em.diagnostics());
  }
  const int columns = only ? 2 : 4, rows = only ? 5 : 11;
  if (!dependable(dat)) {
    fill_undependable(inverse, rows, dat);
    em.year_notes().note(YearWarning::cgm_undependable);
  }
  if (geodetic) {
    // The places written are geodetic: the point's as given (forward) or
    // found at the given height (inverse), the others converted from the
    // trace's geocentric latitudes.
    if (!inverse) {
      dat(1, 1) = lat;
    } else if (!is_fill(dat(1, 1))) {
      dat(1, 1) = sphere_to_geodetic_latitude(inv.generation, dat(1, 1), hs);
    }
    latitudes_to_geodetic(inv.generation, columns, hs, dat);
  }
  if (only) {
    for (int j = 1; j <= 2; ++j) {
      Cell cells[6];
      cells[0] = Cell::text(kPointNames[j - 1]);
      for (int i = 1; i <= 5; ++i) cells[i] = table_cell(i, dat(i, j));
      em.row(std::span<const Cell>(cells, 6));
    }
    return;
  }
  for (int j = 1; j <= 4; ++j) {
    Cell cells[14];
    cells[0] = Cell::text(kPointNames[j - 1]);
    for (int i = 1; i <= 11; ++i) cells[i] = table_cell(i, dat(i, j));
    cells[12] = table_cell(1, pla(j));
    cells[13] = table_cell(2, plo(j));
    em.row(std::span<const Cell>(cells, 14));
  }
}

const std::vector<Field> kAllFields = {
    {"point", "", "the point of the row (point, conjugate, footprints)", true},
    {"lat", "degrees_north", "latitude: geodetic on the ellipsoid of the model (geocentric with --geocentric)"},
    {"lon", "degrees_east", "east longitude"},
    {"cgm_lat", "degrees", "corrected geomagnetic latitude"},
    {"cgm_lon", "degrees", "corrected geomagnetic longitude"},
    {"L", "Earth radii", "apex distance of the field line"},
    {"H", "nT", "horizontal intensity of the reference field"},
    {"D", "degrees", "declination of the reference field"},
    {"Z", "nT", "downward intensity of the reference field"},
    {"overlap", "degrees", "overlap angle"},
    {"azimuth", "degrees", "azimuth angle"},
    {"mlt_midnight_ut", "hours", "universal time of magnetic local midnight"},
    {"pole_lat", "degrees_north", "latitude of the CGM pole of the hemisphere"},
    {"pole_lon", "degrees_east", "longitude of the CGM pole of the hemisphere"},
};
const std::vector<Field> kCoordinateFields = {kAllFields.begin(), kAllFields.begin() + 6};

const std::vector<Field>& fields_for(const Invocation& inv) {
  return inv.has(o_coordinates) || inv.has(o_fast) ? kCoordinateFields : kAllFields;
}

std::shared_ptr<const Prepared> prepare(const Invocation& inv) {
  return prepare_fast_cgm(inv, o_fast, o_cache, o_year, o_build_tables);
}
}  // namespace

const Command kCgmCommand = {
    "cgm",
    "corrected geomagnetic coordinates, conjugate point and footprints",
    "For a point (or, with --inverse, a point given in CGM coordinates) at a height: four\n"
    "rows, the point itself, its magnetically conjugate point, and the footprints of both\n"
    "field lines on the Earth's surface.  Places are geodetic by default, as for field,\n"
    "dip and lshell (latitude and height above the ellipsoid of --model: WGS84 for\n"
    "igrf14, 6378.16/6356.775 km for legacy): a GPS position is given and read back as it\n"
    "is.  The trace itself works on geocentric latitudes and heights above a 6371.2 km\n"
    "sphere; the place is converted to them (64-bit geometry of the ellipsoid), and the\n"
    "latitudes of the conjugate point (at the point's geocentric distance) and of the\n"
    "footprints (on the sphere) are written as geodetic latitudes again.  With\n"
    "--geocentric, --lat and --height and every lat written are the trace's own\n"
    "(geocentric latitude, height above the sphere).  Per row: lat, lon and CGM cgm_lat,\n"
    "cgm_lon (degrees), L (apex distance, Earth radii; missing from 16 on), H and Z\n"
    "(horizontal and downward intensity of the built-in reference field, nT), D\n"
    "(declination, degrees), overlap and azimuth angles (degrees), mlt_midnight_ut\n"
    "(universal time of magnetic local midnight, hours), and pole_lat, pole_lon of the\n"
    "CGM pole of the row's hemisphere (geocentric, a direction from the centre).  Every\n"
    "longitude (lon, cgm_lon, pole_lon) is written from 0 to 360, the point's own too.\n"
    "Footprints exist only for heights above 0.  Near the magnetic equator the trace\n"
    "gives no dependable answer where the point or its conjugate has no L value (below 60\n"
    "degrees CGM latitude) or the conjugate's CGM latitude is not the mirror of the\n"
    "point's within 0.1 degree: then the CGM coordinates, L, angles and time of the point\n"
    "and its footprint (with --inverse also their places and field) and the whole\n"
    "conjugate and conjugate footprint rows are missing, and one warning at the end\n"
    "counts such points.  The field lines are traced in the built-in reference field of\n"
    "--model for the calendar year (the integer part of a decimal year, the year of a\n"
    "date): igrf14 1900 to 2030, legacy (IGRF-11) 1900 to 2015, a few years beyond\n"
    "clamped with a warning.  Warnings of the tracing (a point too near the CGM equator,\n"
    "...) go to stderr, in a batch with the line number of the point.\n"
    "With --coordinates-only: two rows, point and conjugate, of the columns point, lat,\n"
    "lon, cgm_lat, cgm_lon and L alone (the same values, bit for bit), without the\n"
    "footprints, field components, angles, times and poles: about 35 times faster away\n"
    "from the magnetic equator, 12 times over points of all latitudes (near the equator\n"
    "both spend their time on the same low-latitude table).",
    {
        {"lat", Kind::real, nullptr, "geodetic latitude (geocentric with --geocentric), degrees north, -90 to 90 (CGM latitude with --inverse)", true},
        {"lon", Kind::real, nullptr, "east longitude, degrees (CGM longitude with --inverse), any finite value (beyond +-1000 first reduced to 0..360)", true, false, nullptr, true},
        {"height", Kind::real, nullptr, "height above the ellipsoid of --model (with --geocentric above the 6371.2 km sphere), km, -100 to 1000000", true},
        {"year", Kind::year, nullptr, kCalendarYearHelp, true},
        {"inverse", Kind::flag, nullptr, "--lat and --lon are CGM coordinates"},
        {"coordinates-only", Kind::flag, nullptr, "only lat, lon, cgm_lat, cgm_lon and L of the point and its conjugate point (two rows; much faster)"},
        {"geocentric", Kind::flag, nullptr, "--lat is a geocentric latitude and --height a height above the 6371.2 km sphere, as the trace takes them, and every lat written is geocentric"},
        {"model", Kind::text, "igrf14", kTablesModelHelp, false, false, "SET"},
        {"fast", Kind::flag, nullptr, "the columns of --coordinates-only from tables of the exact trace (0 to 1000 km; within 0.01 degree, 99th percentile), built at first use and cached"},
        {"build-tables", Kind::flag, nullptr, "only build (or check) the --fast tables of --year in the cache directory, for later runs; no point", false, false, nullptr, false, nullptr, true},
        {"cache", Kind::text, nullptr, "directory of the --fast tables (default $KOLVE_CACHE, else $XDG_CACHE_HOME/kolve, else ~/.cache/kolve)", false, false, "DIR"},
    },
    kAllFields,
    prepare,
    evaluate,
    fields_for,
};

}  // namespace kolve::services
