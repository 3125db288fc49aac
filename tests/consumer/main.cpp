// Prints the modified dip and the total field (nT) of the example place
// (-11.95 N, 283.13 E, 300 km, year 2016.6) from the installed library, and checks that
// the installed model value agrees.
#include <cstdio>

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
  std::printf("%.9g %.9g\n", static_cast<double>(modip), static_cast<double>(babs * 1.0e5f));
  return 0;
}
