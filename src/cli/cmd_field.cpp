// kolve dip, kolve field, kolve lshell: the file-driven main field model.
#include "cli/app.h"
#include "commands.h"
#include "model_year.h"
#include "units.h"
#include "mainfield/dip.h"
#include "mainfield/field_model.h"
#include "mainfield/field_synthesis.h"
#include "mainfield/lshell.h"

namespace kolve::cli {

namespace {
// ---- dip ---------------------------------------------------------------------
enum { d_lat, d_lon, d_year, d_height };

// dip_of_current_set takes no year: it works on whichever field set is current, so
// use_field_model_year must run before it. Latitude and height are checked ahead of both.
void evaluate_dip(const Invocation& inv, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, d_lat);
  const float lon = real_of(inv, p, d_lon);
  const float year = real_of(inv, p, d_year);
  const float height = real_of(inv, p, d_height);
  check_latitude(lat, "latitude");
  check_height(height);
  use_field_model_year(year, em);
  float dec = 0.0f, dip = 0.0f, dipl = 0.0f, modip = 0.0f;
  dip_of_current_set(lat, lon, height, dec, dip, dipl, modip);
  em.row({Cell::real(dec), Cell::real(dip), Cell::real(dipl), Cell::real(modip)});
}

// ---- field -------------------------------------------------------------------
enum { f_lat, f_lon, f_height, f_year };

// feldg has no year argument either, so the set for this point's year must be made current first;
// otherwise the row would come from the year of an earlier point.
void evaluate_field(const Invocation& inv, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, f_lat);
  const float lon = real_of(inv, p, f_lon);
  const float height = real_of(inv, p, f_height);
  const float year = real_of(inv, p, f_year);
  check_latitude(lat, "latitude");
  check_height(height);
  use_field_model_year(year, em);
  float bn = 0.0f, be = 0.0f, bd = 0.0f, babs = 0.0f;
  feldg(lat, lon, height, bn, be, bd, babs);
  // All four results pass through nanotesla because the command promises nT. Their order must stay
  // that of the columns of kFieldCommand.
  em.row({Cell::real(nanotesla(bn)), Cell::real(nanotesla(be)), Cell::real(nanotesla(bd)),
          Cell::real(nanotesla(babs))});
}

// ---- lshell ------------------------------------------------------------------
enum { l_lat, l_lon, l_height, l_year };

void evaluate_lshell(const Invocation& inv, const Point& p, Emitter& em) {
  const float lat = real_of(inv, p, l_lat);
  const float lon = real_of(inv, p, l_lon);
  const float height = real_of(inv, p, l_height);
  const float year = real_of(inv, p, l_year);
  check_latitude(lat, "latitude");
  check_height(height);
  // igrf_sub on the set prepared once for the year, so that a batch does
  // not read the coefficient files per point.
  use_field_model_year(year, em);
  float xl = 0.0f, dipl = 0.0f, babs = 0.0f;
  // The trace status does not stop the point: a row is written for every icode, and the reader of
  // the output judges L by the number beside it.
  int icode = 0;
  lshell_of_current_set(lat, lon, height, xl, icode, dipl, babs);
  // Only the field strength needs converting here; L stays in Earth radii and the dip latitude in
  // degrees.
  em.row({Cell::real(xl), Cell::integer(icode), Cell::real(dipl), Cell::real(nanotesla(babs))});
}

// These help texts are shared by the three commands below. They only describe the ranges, so a
// changed limit must also be changed where the evaluators have it checked.
const char* kLat = "geodetic latitude, degrees north, -90 to 90";
const char* kLon = "longitude, degrees east";
const char* kYear = "decimal year, e.g. 2016.6 (1945 to 2020; up to 10 years outside extrapolated with a warning)";
const char* kHeight = "height above the ellipsoid, km, -100 to 1000000";
}  // namespace

// The options must stand in the order of the d_ enum, because real_of finds a value by its index.
// That order is also the one of a batch line without a header: "52,13,2016.6" fills lat, lon and
// year, and height keeps its option value, 300 by default.
const Command kDipCommand = {
    "dip",
    "declination, dip, dip latitude and modified dip of the main field",
    "Declination (positive east, -90 to 90), inclination (positive downward), dip\n"
    "latitude atan(tan(dip)/2) and modified dip latitude of the main field of the\n"
    "coefficient files, degrees.  The model is prepared once per distinct year.",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true},
        {"year", Kind::real, nullptr, kYear, true},
        {"height", Kind::real, "300", kHeight, true},
    },
    {{"dec"}, {"dip"}, {"dipl"}, {"modip"}},
    nullptr,
    evaluate_dip,
};

// Height comes before year here, the reverse of kolve dip, so headerless batch lines cannot be
// shared between the two commands. The order must match the f_ enum, and height has no default.
const Command kFieldCommand = {
    "field",
    "main field vector of the coefficient files (nT, geodetic frame)",
    "North, east and down components and total intensity of the main field of the\n"
    "coefficient files, nT, in the local geodetic frame (north and east horizontal\n"
    "to the ellipsoid, down along its inward normal).  The model is prepared once per\n"
    "distinct year.",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true},
        {"height", Kind::real, nullptr, kHeight, true},
        {"year", Kind::real, nullptr, kYear, true},
    },
    {{"north"}, {"east"}, {"down"}, {"total"}},
    nullptr,
    evaluate_field,
};

// The order of the options is that of the l_ enum and the same as for kolve field, so one
// headerless batch file suits both. The four column names must match the four cells of
// evaluate_lshell.
const Command kLshellCommand = {
    "lshell",
    "McIlwain L, trace status, dip latitude and field strength",
    "McIlwain L (Earth radii) of the field line through the point, traced in the main\n"
    "field of the coefficient files; icode 1 normal, 2 the line dips below the Earth's\n"
    "surface, 3 the line reaches 20 Earth radii or more (L estimated at the dipole\n"
    "equator, 4 not traced); dip latitude (degrees) and total intensity (nT) at the point.\n"
    "The model is prepared once per distinct year.",
    {
        {"lat", Kind::real, nullptr, kLat, true},
        {"lon", Kind::real, nullptr, kLon, true},
        {"height", Kind::real, nullptr, kHeight, true},
        {"year", Kind::real, nullptr, kYear, true},
    },
    {{"L"}, {"icode"}, {"dipl"}, {"babs"}},
    nullptr,
    evaluate_lshell,
};

}  // namespace kolve::cli
