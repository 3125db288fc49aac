// Prints the modified dip and the total field (nT) of the example place
// (-11.95 N, 283.13 E, 300 km, year 2016.6) from the installed library, and checks that
// the installed model value agrees; and that the installed CGM tables
// build, go through their bytes and answer a node as the trace does.
#include <cmath>
#include <cstdio>

#include "cgm/cgm_model.h"
#include "cgmtables/table_cache.h"
#include "mainfield/model.h"
#include "port/dip.h"
#include "port/field_model.h"
#include "port/field_synthesis.h"

int main() {
  kolve::set_coefficient_directory(KOLVE_DATA_DIR);
  float dec = 0, dip = 0, dipl = 0, modip = 0;
  kolve::igrf_dip(-11.95f, 283.13f, 2016.6f, 300.0f, dec, dip, dipl, modip);
  float bn = 0, be = 0, bd = 0, babs = 0;
  kolve::feldg(-11.95f, 283.13f, 300.0f, bn, be, bd, babs);
  // The model value of the installed headers gives the same bits.
  const auto model = kolve::FieldModel::create(kolve::Generation::legacy, KOLVE_DATA_DIR, 2016.6f);
  if (model->dip(-11.95f, 283.13f, 300.0f).modip != modip) return 1;
  // Tables on a coarse grid, in memory (no cache directory): at a node the
  // interpolation gives the node, the trace's own CGM latitude.
  const kolve::CgmModel cgm(kolve::Generation::igrf14, 2026);
  kolve::cgmtables::TableGrid grid;
  grid.lat_step = 30.0;
  grid.lon_step = 30.0;
  grid.heights = {0.0f, 1000.0f};
  const kolve::cgmtables::CachedTables had = kolve::cgmtables::load_or_build(cgm, grid, "", 2);
  const kolve::cgmtables::CgmTables tables =
      kolve::cgmtables::CgmTables::from_bytes(had.tables.to_bytes());
  kolve::Array2<float, 11, 4> fast{}, exact{};
  fast(1, 1) = exact(1, 1) = 60.0f;
  fast(2, 1) = exact(2, 1) = 30.0f;
  if (tables.coordinates(cgm, 1, 0.0f, fast) != kolve::cgmtables::Source::table) return 2;
  cgm.coordinates(1, 0.0f, exact);
  if (!(std::fabs(fast(3, 1) - exact(3, 1)) < 1e-3f)) return 3;
  std::printf("%.9g %.9g\n", static_cast<double>(modip), static_cast<double>(babs * 1.0e5f));
  return 0;
}
