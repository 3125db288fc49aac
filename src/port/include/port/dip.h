// Declination, dip (inclination), dip latitude and modified dip latitude of
// the main field.  The modified dip mu, tan(mu) = I / sqrt(cos(lat)) with I
// the dip angle in radians, is the latitude-like coordinate of the
// ionospheric maps.
//
// Legacy entry points on the calling thread's blocks; FieldModel::dip and
// FieldModel::dip_angles (mainfield/model.h) give the same values on a
// model value.
#pragma once

namespace kolve {

// igrf_dip: prepares the field model for year (initize, feldcof) and
// evaluates it once.
//   given     xlat    geodetic latitude, degrees
//             xlong   longitude, degrees east
//             year    decimal year (selects the coefficient files as feldcof
//                     does)
//             height  km above the ellipsoid
//   returned  degrees:
//             dec     declination, positive east, in [-90, 90]
//             dip     inclination, positive downward, in [-90, 90]
//             dipl    dip latitude, atan(tan(dip) / 2)
//             ymodip  modified dip latitude
//   status    dec is NaN where the horizontal field vanishes.  Throws
//             InputError when a coefficient file cannot be read,
//             YearOutOfRange for a year the generation of the thread does
//             not cover (see feldcof).
//   blocks    writes igrf1, model, dipol (the preparation) and igrf2 (the
//             synthesis work area)
//   threads   per-thread blocks
void igrf_dip(float xlat, float xlong, float year, float height, float& dec, float& dip,
              float& dipl, float& ymodip);

// fmodip: the modified dip of igrf_dip at a latitude.
//   given     xlat, degrees; height 300 km, longitude and year from findrlat
//   returned  the modified dip latitude, degrees
//   status    throws InputError as igrf_dip
//   blocks    reads findrlat; writes what igrf_dip writes
//   threads   per-thread blocks
float fmodip(float xlat);

// dip_of_current_set: igrf_dip without the preparation, on the set that the
// last initize + feldcof left (or that restore_prepared_field_set put back,
// port/prepared_set.h).
//   given     xlat, xlong, height as for igrf_dip
//   returned  dec, dip, dipl, ymodip as for igrf_dip
//   notes     initize(); feldcof(year, dimo); followed by this call gives the
//             outputs of igrf_dip(xlat, xlong, year, height, ...) bit for
//             bit, so a batch may prepare the model once per year
//   blocks    reads igrf1, model; writes igrf2
//   threads   per-thread blocks
void dip_of_current_set(float xlat, float xlong, float height, float& dec, float& dip,
                        float& dipl, float& ymodip);

// dip_angles: the angles of dip_of_current_set from field components that
// feldg has already given, so that a caller who needs the components too
// evaluates the field once.
//   given     xlat, degrees (the latitude given to feldg); bnorth, beast,
//             bdown, babs as feldg returned them (Gauss)
//   returned  dec, dip, dipl, ymodip as for igrf_dip
//   notes     feldg(xlat, xlong, height, ...) followed by this call gives the
//             outputs of dip_of_current_set bit for bit (it is the same code)
//   blocks    reads igrf1 (umr)
//   threads   per-thread blocks
void dip_angles(float xlat, float bnorth, float beast, float bdown, float babs, float& dec,
                float& dip, float& dipl, float& ymodip);

}  // namespace kolve
