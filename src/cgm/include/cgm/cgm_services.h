// Services for a point whose geocentric and CGM coordinates are known: field
// components of the reference field, the overlap angle of the CGM latitude
// circle, the azimuth of the CGM pole and the universal time of magnetic
// local midnight, with the numerical derivative the overlap angle needs.
// All arithmetic is 32-bit; angles are degrees, distances Earth radii.
// Fill values: 999.99 for an angle, 99.99 for a time, 99999 for an intensity.
#pragma once

namespace kolve {

// Fill value of the CGM routines for a time in hours, and for a field
// intensity.
inline constexpr float cgm_fill_time = 99.99f;
inline constexpr float cgm_fill_field = 99999.0f;

// Horizontal intensity, declination and vertical intensity of the reference
// field (year blk::iyr.iyr, degree blk::nm.nm).
//   in   sla  geocentric latitude, degrees (999 or more, or NaN: fill)
//        slo  east longitude, degrees
//        r    geocentric distance, Earth radii
//   out  h    horizontal intensity, nT, or 99999
//        d    declination, degrees, positive east, or 999.99
//        z    vertical intensity, positive downward, nT, or 99999
void mfc(float sla, float slo, float r, float& h, float& d, float& z);

// Overlap angle: the direction of the circle of constant CGM latitude
// through the point, relative to the geographic east direction, sign
// reversed.  Found by differentiating the geographic latitude and longitude
// of the circle's points with respect to CGM longitude (dfridr, first step
// 10 degrees), each evaluation a corgeo trace.
//   in  sla, slo  geocentric latitude and east longitude, degrees
//       cla, clo  CGM latitude and longitude, degrees
//       rr        geocentric distance, Earth radii
//   returns the angle in degrees, or 999.99 when |sla| or |cla| is 89.99 or
//   more, |sla| is below 30, an input is NaN, or a point of the circle could
//   not be placed (corgeo gave a fill).
// Sets blk::cgmgeo (not on the fill returns of the first checks).
float ovl_ang(float sla, float slo, float cla, float clo, float rr);

// Azimuth of the CGM pole seen from the point, degrees from -180 to 180.  In
// the north it is the great-circle bearing of the pole (from north, positive
// towards east); in the south its mirror image (from south, positive towards
// west), so that mirrored configurations give opposite angles.
//   in  sla, slo  geocentric latitude and east longitude of the point
//       cla       CGM latitude of the point
//       pla, plo  geocentric latitude and east longitude of the CGM pole of
//                 the point's hemisphere, degrees
//   returns 999.99 when |sla| or |cla| is 89.99 or more (or NaN).  When pla
//   and cla lie in different hemispheres (by their sign bits) a warning goes
//   to message unit 7 and the azimuth is still returned.
float azm_ang(float sla, float slo, float cla, float pla, float plo);

// Universal time of magnetic local midnight at the point.
//   in   sla, slo, cla, pla, plo  as for azm_ang
//   out  ut  hours, 0 to 24, or 99.99 when |sla| or |cla| is 89.99 or more
//            (or NaN)
// When pla and cla lie in different hemispheres a warning goes to message
// unit 7 and the time is still returned.
void mltut(float sla, float slo, float cla, float pla, float plo, float& ut);

// Derivative of func at x by Ridders' extrapolation of central differences:
// first step h, each further step h / 1.4^k, at most 10 steps (20 calls of
// func, the one at x + step first); stops when higher orders stop improving.
//   in   func  function of one value, passed the address of a temporary
//              (it may change its argument without effect on the caller)
//        x     abscissa
//        h     first step, nonzero
//   out  err   error estimate of the result
// h = 0 returns 0 without calling func and leaves err as it was.  When no
// estimate can be accepted (func returns NaN) the result is NaN and err is
// 1e30.
float dfridr(float (*func)(float&), float x, float h, float& err);

// Geographic latitude of the point of CGM latitude blk::cgmgeo.clat and CGM
// longitude clon at distance blk::cgmgeo.rh (corgeo), degrees, or 999.99.
// clon (in and out, degrees) is first folded into 0..360 in place: 360 is
// subtracted once when it exceeds 360, then 360 added once when negative.
float cgmgla(float& clon);

// Geographic longitude of the same point, degrees.  clon is folded as in
// cgmgla; while the point lies within 0.01 degree of a geographic pole
// (|latitude| 89.99 or more), clon is decreased by 0.01 and the point found
// again, at most 1000 times.  With blk::cgmgeo.cr360 set, a longitude of 90
// or less is returned plus 360; else with cr0 set, one of 270 or more is
// returned minus 360.  Returns 999.99 when corgeo gives a fill or the point
// stays at the pole after the last step.
float cgmglo(float& clon);

}  // namespace kolve
