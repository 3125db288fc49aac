// Services for a point whose geocentric and CGM coordinates are known: field
// components of the reference field, the overlap angle of the CGM latitude
// circle, the azimuth of the CGM pole and the universal time of magnetic
// local midnight, with the numerical derivative the overlap angle needs.
// All arithmetic is 32-bit; angles are degrees, distances Earth radii.
// Fill values: 999.99 for an angle, 99.99 for a time, 99999 for an intensity.
// Every routine works on the context it is given (cgm/cgm_context.h):
// threads may call them side by side, each with its own context.
#pragma once

#include "cgm/cgm_context.h"

namespace kolve {

// Fill value of the CGM routines for a time in hours, and for a field
// intensity.
inline constexpr float cgm_fill_time = 99.99f;
inline constexpr float cgm_fill_field = 99999.0f;

// mfc: horizontal intensity, declination and vertical intensity of the
// reference field.
//   given     sla  geocentric latitude, degrees
//             slo  east longitude, degrees
//             r    geocentric distance, Earth radii
//   returned  h    horizontal intensity, nT
//             d    declination, degrees, positive east
//             z    vertical intensity, positive downward, nT
//   status    sla of 999 or more, or NaN: h and z 99999, d 999.99
//   context   field of ctx, degree ctx.nm; nothing written
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void mfc(CgmContext& ctx, float sla, float slo, float r, float& h, float& d, float& z);

// ovl_ang: overlap angle, the direction of the circle of constant CGM
// latitude through the point, relative to the geographic east direction,
// sign reversed.
//   given     sla, slo  geocentric latitude and east longitude, degrees
//             cla, clo  CGM latitude and longitude, degrees
//             rr        geocentric distance, Earth radii
//   returned  the angle, degrees
//   status    999.99 when |sla| or |cla| is 89.99 or more, |sla| is below 30,
//             an input is NaN, or a point of the circle could not be placed
//             (corgeo gave a fill)
//   notes     found by differentiating the geographic latitude and longitude
//             of the circle's points with respect to CGM longitude (dfridr,
//             first step 10 degrees), each evaluation a corgeo trace
//   context   writes ctx.circle and ctx.circle_fill_seen (not on the fill
//             returns of the first checks); field and frame as corgeo
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
float ovl_ang(CgmContext& ctx, float sla, float slo, float cla, float clo, float rr);

// azm_ang: azimuth of the CGM pole seen from the point.
//   given     sla, slo  geocentric latitude and east longitude of the point
//             cla       CGM latitude of the point
//             pla, plo  geocentric latitude and east longitude of the CGM
//                       pole of the point's hemisphere, degrees
//   returned  degrees from -180 to 180.  In the north the great-circle
//             bearing of the pole (from north, positive towards east); in the
//             south its mirror image (from south, positive towards west), so
//             that mirrored configurations give opposite angles.
//   status    999.99 when |sla| or |cla| is 89.99 or more (or NaN).  When pla
//             and cla lie in different hemispheres (by their sign bits) the
//             event cgm_pole_other_hemisphere (routine "AZM_ANG") goes to
//             ctx.diagnostics and the azimuth is still returned.
//   context   none used (taken for the messages a later step types)
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
float azm_ang(CgmContext& ctx, float sla, float slo, float cla, float pla, float plo);

// mltut: universal time of magnetic local midnight at the point.
//   given     sla, slo, cla, pla, plo  as for azm_ang
//   returned  ut, hours, 0 to 24
//   status    ut 99.99 when |sla| or |cla| is 89.99 or more (or NaN).  When
//             pla and cla lie in different hemispheres the event
//             cgm_pole_other_hemisphere (routine "MLTMN") goes to
//             ctx.diagnostics and the time is still returned.
//   context   none used (taken for the messages a later step types)
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void mltut(CgmContext& ctx, float sla, float slo, float cla, float pla, float plo, float& ut);

// dfridr: derivative of func at x by Ridders' extrapolation of central
// differences.
//   given     func  function of one value, passed the address of a temporary
//                   (it may change its argument without effect on the caller)
//             x     abscissa
//             h     first step, nonzero
//   returned  the derivative; err, an error estimate of it
//   status    h = 0 returns 0 without calling func and leaves err as it was
//             (with the event ridders_zero_step to ctx.diagnostics).  When no estimate
//             can be accepted (func returns NaN) the result is NaN and err
//             is 1e30.
//   notes     first step h, each further step h / 1.4^k, at most 10 steps
//             (20 calls of func, the one at x + step first); stops when
//             higher orders stop improving
//   context   handed to func; ctx.diagnostics for the h = 0 event
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
// A function of a CGM longitude on a context, as cgmgla and cgmglo.
using CircleFunction = float (*)(CgmContext&, float&);
float dfridr(CgmContext& ctx, CircleFunction func, float x, float h, float& err);

// cgmgla: geographic latitude of the point of the search circle at CGM
// longitude clon.
//   given     clon, CGM longitude, degrees (in and out)
//   returned  the latitude (corgeo at CGM latitude cgmgeo.clat, distance
//             cgmgeo.rh), degrees; clon folded into 0..360 in place: 360 is
//             subtracted once when it exceeds 360, then 360 added once when
//             negative
//   status    999.99 when corgeo gives a fill
//   context   reads ctx.circle, sets ctx.circle_fill_seen on a fill; field and
//             frame as corgeo (ctx.nm restored)
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
float cgmgla(CgmContext& ctx, float& clon);

// cgmglo: geographic longitude of the same point.
//   given     clon, as for cgmgla
//   returned  the longitude, degrees.  clon is folded as in cgmgla; while the
//             point lies within 0.01 degree of a geographic pole (|latitude|
//             89.99 or more), clon is decreased by 0.01 and the point found
//             again, at most 1000 times.  With cgmgeo.cr360 set, a longitude
//             of 90 or less is returned plus 360; else with cr0 set, one of
//             270 or more is returned minus 360.
//   status    999.99 when corgeo gives a fill or the point stays at the pole
//             after the last step
//   context   reads ctx.circle, sets ctx.circle_fill_seen on a fill; field and
//             frame as corgeo (ctx.nm restored)
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
float cgmglo(CgmContext& ctx, float& clon);

}  // namespace kolve
