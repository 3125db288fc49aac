// kolve cgm: corrected geomagnetic coordinates of a point, its conjugate
// point and the footprints of both field lines.
#include "services/point_values.h"
#include "services/rows.h"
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
enum { o_lat, o_lon, o_height, o_year, o_inverse, o_coordinates, o_model, o_fast, o_build_tables, o_cache };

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

void evaluate(const Invocation& inv, const Prepared& prepared, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, o_lat);
  const float lon = real_of(inv, p, o_lon);
  const float height = real_of(inv, p, o_height);
  const int year = int_of(inv, p, o_year);
  check_latitude(lat, inv.has(o_inverse) ? "CGM latitude" : "latitude");
  check_height(height);
  use_calendar_year(inv, year, YearService::reference_field);
  // The reference field and dipole of the generation and year, shared with
  // every other point and thread: nothing that ran before on this thread
  // can change the result.
  const CgmModel& model = table_model(inv.generation, year);
  Array2<float, 11, 4> dat;
  Array1<float, 4> pla, plo;
  const int icor = inv.has(o_inverse) ? -1 : 1;
  if (icor == 1) {
    dat(1, 1) = lat;
    dat(2, 1) = lon;
  } else {
    dat(3, 1) = lat;
    dat(4, 1) = lon;
  }
  if (inv.has(o_coordinates) || inv.has(o_fast)) {
    // Rows 1 to 5 of the point and its conjugate point: the bits of the
    // full driver, without its footprints, field, angles and times.  The
    // low-latitude meridian tables of this thread's points are kept for the
    // next ones (keyed by generation, year and dipole, so any mix of points
    // gives the same bits).
    thread_local LowLatitudeCache low_latitude;
    if (inv.has(o_fast))
      fast_coordinates(prepared, model, icor, height, dat, &low_latitude);
    else
      model.coordinates(icor, height, dat, &low_latitude);
    for (int j = 1; j <= 2; ++j) {
      Cell cells[6];
      cells[0] = Cell::text(kPointNames[j - 1]);
      for (int i = 1; i <= 5; ++i) cells[i] = table_cell(i, dat(i, j));
      em.row(std::span<const Cell>(cells, 6));
    }
    return;
  }
  model.geocgm01(icor, height, dat, pla, plo);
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
    {"lat", "degrees_north", "geocentric latitude"},
    {"lon", "degrees_east", "geocentric longitude"},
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
    "For a geocentric point (or, with --inverse, a point given in CGM coordinates) at a\n"
    "height: four rows, the point itself, its magnetically conjugate point at the same\n"
    "height, and the footprints of both field lines on the Earth's surface.  Per row:\n"
    "geocentric lat, lon and CGM cgm_lat, cgm_lon (degrees), L (apex distance, Earth\n"
    "radii; missing from 16 on), H and Z (horizontal and downward intensity of the\n"
    "built-in reference field, nT), D (declination, degrees), overlap and azimuth angles\n"
    "(degrees), mlt_midnight_ut (universal time of magnetic local midnight, hours), and\n"
    "pole_lat, pole_lon of the CGM pole of the row's hemisphere.  Every longitude (lon,\n"
    "cgm_lon, pole_lon) is written from 0 to 360, the point's own too.  Footprints exist only\n"
    "for heights above 0.  The field lines are traced in the built-in reference field of\n"
    "--model for the calendar year (the integer part of a decimal year, the year of a\n"
    "date): igrf14 1900 to 2030, legacy (IGRF-11) 1900 to 2015, a few years beyond\n"
    "clamped with a warning.  Warnings of the tracing (a point too near the CGM\n"
    "equator, ...) go to stderr, in a batch with the line number of the point.\n"
    "With --coordinates-only: two rows, point and conjugate, of the columns point, lat,\n"
    "lon, cgm_lat, cgm_lon and L alone (the same values, bit for bit), without the\n"
    "footprints, field components, angles, times and poles: about 35 times faster away\n"
    "from the magnetic equator, 12 times over points of all latitudes (near the equator\n"
    "both spend their time on the same low-latitude table).",
    {
        {"lat", Kind::real, nullptr, "geocentric latitude, degrees north, -90 to 90 (CGM latitude with --inverse)", true},
        {"lon", Kind::real, nullptr, "east longitude, degrees (CGM longitude with --inverse), any finite value (beyond +-1000 first reduced to 0..360)", true, false, nullptr, true},
        {"height", Kind::real, nullptr, "height above the Earth's surface (6371.2 km sphere), km, -100 to 1000000", true},
        {"year", Kind::year, nullptr, kCalendarYearHelp, true},
        {"inverse", Kind::flag, nullptr, "--lat and --lon are CGM coordinates"},
        {"coordinates-only", Kind::flag, nullptr, "only lat, lon, cgm_lat, cgm_lon and L of the point and its conjugate point (two rows; much faster)"},
        {"model", Kind::text, "igrf14", kTablesModelHelp, false, false, "SET"},
        {"fast", Kind::flag, nullptr, "the columns of --coordinates-only from tables of the exact trace (0 to 1000 km; within 0.01 degree, 99th percentile), built at first use and cached"},
        {"build-tables", Kind::flag, nullptr, "only build (or check) the --fast tables of --year in the cache directory, for later runs; no point", false, false, nullptr, false, true},
        {"cache", Kind::text, nullptr, "directory of the --fast tables (default $KOLVE_CACHE, else $XDG_CACHE_HOME/kolve, else ~/.cache/kolve)", false, false, "DIR"},
    },
    kAllFields,
    prepare,
    evaluate,
    fields_for,
};

}  // namespace kolve::services
