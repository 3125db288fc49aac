// Declination, dip (inclination), dip latitude and modified dip latitude of
// the main field.  The modified dip mu, tan(mu) = I / sqrt(cos(lat)) with I
// the dip angle in radians, is the latitude-like coordinate of the
// ionospheric maps.
#pragma once

namespace kolve {

// Prepares the field model for year (initize, feldcof) and evaluates it once.
//   xlat    geodetic latitude, degrees; xlong longitude, degrees east
//   year    decimal year (selects the coefficient files as feldcof does)
//   height  km above the ellipsoid
// Outputs, degrees:
//   dec     declination, positive east, in [-90, 90] (NaN where the
//           horizontal field vanishes)
//   dip     inclination, positive downward, in [-90, 90]
//   dipl    dip latitude, atan(tan(dip) / 2)
//   ymodip  modified dip latitude
// Throws InputError when a coefficient file cannot be read, YearOutOfRange
// for a year the generation of the thread does not cover (see feldcof).
void igrf_dip(float xlat, float xlong, float year, float height, float& dec, float& dip,
              float& dipl, float& ymodip);

// The modified dip of igrf_dip at latitude xlat (degrees), height 300 km,
// with longitude and year from blk::findrlat.
float fmodip(float xlat);

// igrf_dip without the preparation: evaluates the set that the last
// initize + feldcof left.  initize(); feldcof(year, dimo); followed by this
// call gives the outputs of igrf_dip(xlat, xlong, year, height, ...) bit for
// bit, so a batch may prepare the model once per year.
void dip_of_current_set(float xlat, float xlong, float height, float& dec, float& dip,
                        float& dipl, float& ymodip);

}  // namespace kolve
