// The CGM routines through the per-thread entry points of the older
// interface: each call makes a CgmContext (cgm/cgm_context.h) over the
// calling thread's shared blocks iyr, nm, a5 and cgmgeo, its reference field
// (port/refield.h) and its frame set-up (port/frames.h, made as geomag
// makes it), runs the routine of the cgm unit on it and puts the blocks
// back.  The context's sink is the thread's (thread_diagnostics(),
// port/diagnostics.h): with the default text sink the warnings below go to
// message unit 7 as they always did.  The bits, the messages and the kept
// values are those of the routines as they always behaved.  New code uses CgmModel
// (cgm/cgm_model.h), whose values are shared between threads.
#pragma once

#include "cgm/cgm_coordinates.h"
#include "cgm/cgm_services.h"
#include "cgm/corgeo.h"
#include "cgm/footprint.h"
#include "cgm/geocgm01.h"
#include "cgm/geocor.h"
#include "cgm/geolow.h"
#include "base/onebased.h"

namespace kolve {

// Advances (x, y, z) by one step along the field line through it.
//   x, y, z  in/out  position, Earth radii; replaced by the stepped position.
//   ds       in      signed step length, Earth radii (arc length about |ds|).
//                    ds > 0 moves against the field direction (upward from
//                    the northern magnetic hemisphere), ds < 0 along it.
// Sets blk::a5.ds3 = -ds/3 for right; evaluates the field for year
// blk::iyr.iyr and degree blk::nm.nm.  ds = 0 leaves the point unchanged.
void shag(float& x, float& y, float& z, float ds);

// Right-hand side of the field-line equation: blk::a5.ds3 times the unit
// vector of the reference field at (x, y, z) (Earth radii), in geographic
// cartesian components r1, r2, r3.  Year blk::iyr.iyr, degree blk::nm.nm.
void right(float x, float y, float z, float& r1, float& r2, float& r3);

// geocor: a geocentric point to CGM coordinates.
//   given     sla  geocentric latitude, degrees (above 999: a fill passed on)
//             slo  east longitude, degrees
//             rh   geocentric distance, Earth radii
//   returned  dla  dipole latitude of the point, degrees
//             dlo  dipole longitude of the point, degrees, 0..360
//             cla  CGM latitude, degrees
//             clo  CGM longitude, degrees, 0..360
//             pmi  dipole L value of the CGM latitude, rh / cos^2(cla), Earth
//                  radii
//   status    fill 999.99: sla > 999, or any non-finite input, fills all five
//             outputs.  A line that comes back to rh before reaching the
//             dipole equator (near the magnetic equator), a trace whose
//             position becomes non-finite, or one that exceeds
//             cgm_max_trace_steps fills cla, clo, pmi with dla, dlo valid.
//   notes     The field line is followed from the point (the tracing step,
//             degree falling with distance) until it crosses the dipole
//             equator (approached by halving the step to within 0.0001571
//             rad) or passes rh + 10 Earth radii; the CGM latitude is that of
//             the dipole line through the end point at distance rh, the CGM
//             longitude its dipole longitude, negative latitudes in the
//             southern dipole hemisphere.
//   blocks    reads iyr (reference field and dipole axis); nm is overwritten
//             during the trace and restored before returning; a5 written by
//             the steps; the frame set-up c1 through geomag
//   threads   per-thread blocks: threads may convert side by side
void geocor(float sla, float slo, float rh, float& dla, float& dlo, float& cla, float& clo,
            float& pmi);

// corgeo: CGM coordinates at a geocentric distance to geocentric ones.
//   given     rh   geocentric distance, Earth radii (above 9/9.5)
//             cla  CGM latitude, degrees (above 999: a fill passed on)
//             clo  CGM longitude, degrees
//   returned  sla  geocentric latitude of the point, degrees
//             slo  east longitude of the point, degrees, 0..360
//             dla  dipole latitude of the point found, degrees
//             dlo  dipole longitude of the point found, degrees
//             pmi  dipole L value of the CGM latitude, rh / cos^2(cla),
//                  Earth radii
//   status    fill 999.99.  Without a trace: |cla| < 0.1 (with a warning on
//             message unit 7), cla > 999, or a non-finite cla, clo or rh (no
//             warning) fill all five.  A trace that becomes non-finite or
//             exceeds cgm_max_trace_steps (absurd rh) fills all five.  pmi
//             above 99.999 becomes 999.99.  Within 30 degrees of the
//             equator (in sla or cla) the result is converted back (geocor,
//             or geolow where geocor has no answer); when the CGM latitude
//             is not reproduced to within 1 degree, sla, slo and pmi become
//             999.99 (dla, dlo stay valid) and a warning goes to message
//             unit 7.
//   notes     The trace ends with a shortened step from the last point above
//             rh; when the very first step already ends at or below rh (CGM
//             latitudes just off the equator, whose dipole line tops out
//             barely above rh), that point is the entry point itself, at its
//             own distance.
//   blocks    reads iyr (year); nm is overwritten during the trace and
//             restored; a5 written by the steps
//   threads   per-thread blocks: threads may convert side by side
void corgeo(float& sla, float& slo, float rh, float& dla, float& dlo, float cla, float clo,
            float& pmi);

// geolow: CGM coordinates, field-line summit and conjugate point of a
// low-latitude point.
//   given     slar  geocentric latitude, degrees, meant for -30..30 (above
//                   999: a fill passed on)
//             slor  east longitude, degrees
//             rh    geocentric distance, Earth radii
//   returned  clar  CGM latitude, degrees
//             clor  CGM longitude, degrees (0..360; an entry bridged across
//                   the 0/360 seam may come out just above 360)
//             rbm   distance of the field minimum on the point's field line,
//                   Earth radii
//             slac, sloc  geocentric latitude and east longitude of the
//                   conjugate point (where the line comes back to rh),
//                   degrees
//   status    fill 999.99, and the choices made where the method has no
//             answer:
//             - slar > 999 or a non-finite input: all five outputs 999.99.
//             - A minimum search that runs into the Earth (below rh) makes
//               the bridge a straight line between the edge values and, when
//               the table has a gap, sets rbm, slac, sloc to 999.99; with no
//               gap and the point's own search running into the Earth, rbm,
//               slac, sloc keep the caller's values.
//             - The two ramps are used only when the zero latitude lies
//               strictly inside the gap; otherwise the gap becomes the
//               straight line between the edges.  Ramp writes never leave
//               the gap.
//             - A gap without a northern edge (geocor fails at 30 N) or
//               without a southern one (no result south of it) is not
//               bridged: its entries stay 999.99, and only the point's own
//               line is searched (rbm, slac, sloc 999.99 if that search runs
//               into the Earth).
//             - clar, clor are 999.99 when an entry needed for the
//               interpolation holds no value (slar outside -30..30, or
//               inside an unbridged gap).
//             - A search or trace that becomes non-finite or exceeds the
//               step bound of the CGM traces gives 999.99 in rbm, slac,
//               sloc; a minimum search that fails so counts as having run
//               into the Earth (straight-line bridge).
//   notes     Method: geocor is tabulated along the meridian of the point at
//             every whole degree of latitude, from 30 N and from 30 S
//             towards the equator, each pass ending at its first failure.
//             The band without results is bridged: the longitudes linearly
//             (across the 0/360 seam where the edges lie on both sides of
//             it), the latitudes as two straight ramps from the edge values
//             to CGM latitude 0 at the mean geographic latitude of the field
//             minima on the two edge field lines.  The answer interpolates
//             the table linearly at slar (longitudes again across the seam).
//             The field minimum of the point's own line is found by stepping
//             up the line and halving the step until the magnitudes on both
//             sides are within 0.5 nT; the conjugate point by stepping on to
//             distance rh.  When the first step from the minimum already
//             reaches rh, the conjugate point is interpolated from the
//             minimum itself.
//   blocks    reads iyr (year) and nm (degree; unchanged afterwards, geocor
//             restores it); a5 written by the steps
//   threads   per-thread blocks: threads may convert side by side
void geolow(float slar, float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
            float& sloc);

// geolow_kept: geolow, the same outputs bit for bit, for callers that convert
// many points on few meridians (or the same point again).
//   given, returned, status  as geolow
//   notes     The table along the meridian, its gap and bridge longitudes
//             and the field minima of the two gap edges do not depend on the
//             point's latitude; they are kept for the last 8 meridians of the
//             thread, each under the coefficient generation of the thread,
//             the year (iyr) and degree (nm) of the reference field, the
//             bits of rh and slor and the bits of the dipole axis of the
//             frame set-up, and are rebuilt whenever any of these differs.
//             Only the point's own field minimum, its conjugate point, the
//             bridge latitudes and the interpolation are computed on every
//             call.  Before looking the meridian up the frame set-up for the
//             year is made as geocor would make it at its first rotation.
//   blocks    as geolow
//   threads   the kept meridians are per thread
void geolow_kept(float slar, float slor, float rh, float& clar, float& clor, float& rbm,
                 float& slac, float& sloc);

// ftprnt: where the field line of a point reaches the distance rf.
//   given     rh    geocentric distance of the point, Earth radii
//             sla   geocentric latitude of the point, degrees (above 999:
//                   fill)
//             slo   east longitude of the point, degrees
//             cla   CGM latitude of the point, degrees (above 999: fill)
//             clo   CGM longitude of the point, degrees
//             rf    geocentric distance of the footprint, Earth radii, below
//                   rh
//   returned  acla  CGM latitude of the footprint, degrees
//             aclo  CGM longitude of the footprint, degrees
//             slaf  geocentric latitude of the footprint, degrees
//             slof  east longitude of the footprint, degrees
//   status    fill 999.99: sla or cla above 999, rf equal to rh, or any
//             non-finite input fill all four outputs.  A direct trace that
//             climbs above rh in both directions, turns non-finite or
//             exceeds cgm_max_trace_steps leaves 999.99 in slaf, slof.
//   notes     The CGM footprint follows the centred-dipole line of the CGM
//             latitude (L = rh / sin^2 of the CGM colatitude) down to rf;
//             the CGM longitude is kept.  The geographic footprint is corgeo
//             of the CGM footprint, or, where corgeo has no answer, a direct
//             trace of the reference field line from the point down to rf.
//             corgeo may write its warnings on message unit 7.
//   blocks    reads iyr and nm (year and degree of the reference field),
//             nm restored by corgeo; a5 written by the steps
//   threads   per-thread blocks: threads may trace side by side
void ftprnt(float rh, float sla, float slo, float cla, float clo, float& acla, float& aclo,
            float& slaf, float& slof, float rf);

// mfc: horizontal intensity, declination and vertical intensity of the
// reference field.
//   given     sla  geocentric latitude, degrees
//             slo  east longitude, degrees
//             r    geocentric distance, Earth radii
//   returned  h    horizontal intensity, nT
//             d    declination, degrees, positive east
//             z    vertical intensity, positive downward, nT
//   status    sla of 999 or more, or NaN: h and z 99999, d 999.99
//   blocks    reads iyr (year) and nm (degree); writes none
//   threads   per-thread blocks
void mfc(float sla, float slo, float r, float& h, float& d, float& z);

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
//   blocks    writes cgmgeo (not on the fill returns of the first checks);
//             reads iyr, nm as corgeo
//   threads   per-thread blocks
float ovl_ang(float sla, float slo, float cla, float clo, float rr);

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
//             and cla lie in different hemispheres (by their sign bits) a
//             warning goes to message unit 7 and the azimuth is still
//             returned.
//   blocks    none
//   threads   safe (message unit 7 is per thread)
float azm_ang(float sla, float slo, float cla, float pla, float plo);

// mltut: universal time of magnetic local midnight at the point.
//   given     sla, slo, cla, pla, plo  as for azm_ang
//   returned  ut, hours, 0 to 24
//   status    ut 99.99 when |sla| or |cla| is 89.99 or more (or NaN).  When
//             pla and cla lie in different hemispheres a warning goes to
//             message unit 7 and the time is still returned.
//   blocks    none
//   threads   safe (message unit 7 is per thread)
void mltut(float sla, float slo, float cla, float pla, float plo, float& ut);

// dfridr: derivative of func at x by Ridders' extrapolation of central
// differences.
//   given     func  function of one value, passed the address of a temporary
//                   (it may change its argument without effect on the caller)
//             x     abscissa
//             h     first step, nonzero
//   returned  the derivative; err, an error estimate of it
//   status    h = 0 returns 0 without calling func and leaves err as it was
//             (with the event ridders_zero_step to thread_diagnostics(),
//             port/diagnostics.h, whose text sink writes "h must be nonzero
//             in dfridr" on unit 6 or message unit 7 when iounit.konsol is
//             6 or 7).  When no estimate
//             can be accepted (func returns NaN) the result is NaN and err
//             is 1e30.
//   notes     first step h, each further step h / 1.4^k, at most 10 steps
//             (20 calls of func, the one at x + step first); stops when
//             higher orders stop improving
//   blocks    reads iounit
//   threads   safe when func is
float dfridr(float (*func)(float&), float x, float h, float& err);

// cgmgla: geographic latitude of the point of the search circle at CGM
// longitude clon.
//   given     clon, CGM longitude, degrees (in and out)
//   returned  the latitude (corgeo at CGM latitude cgmgeo.clat, distance
//             cgmgeo.rh), degrees; clon folded into 0..360 in place: 360 is
//             subtracted once when it exceeds 360, then 360 added once when
//             negative
//   status    999.99 when corgeo gives a fill
//   blocks    reads cgmgeo, iyr, nm (restored by corgeo)
//   threads   per-thread blocks
float cgmgla(float& clon);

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
//   blocks    reads cgmgeo, iyr, nm (restored by corgeo)
//   threads   per-thread blocks
float cgmglo(float& clon);

// geocgm01: the 11 by 4 table of a point and its related points.
//   given     icor   1: geocentric to CGM; any other value: CGM to geocentric
//             iyear  year of the reference field (clamped to 1900..2015 by
//                    it; with the igrf14 generation to 1900..2030)
//             hi     altitude of the point above the Earth's surface, km
//             dat    inputs: dat(1,1), dat(2,1) for icor = 1, else dat(3,1),
//                    dat(4,1).  Latitudes above 90 or below -90 in rows 1
//                    and 3 of column 1 are folded back (95 becomes 85),
//                    longitudes beyond +-360 in rows 2 and 4 are moved by
//                    360, in place, whatever icor says.
//   returned  dat    dat(i, j), quantity i of point j:
//                    points j: 1 the given point at altitude hi; 2 its
//                      conjugate point (other end of its field line, same
//                      altitude); 3 and 4 the footprints of the field lines
//                      of points 1 and 2 on the Earth's surface (1 Earth
//                      radius)
//                    quantities i (fill): 1 geocentric latitude, degrees
//                      (999.99); 2 east longitude, degrees (999.99); 3 CGM
//                      latitude (999.99); 4 CGM longitude (999.99); 5 L
//                      value (apex distance), Earth radii, columns 3 and 4
//                      copies of 1 and 2 (999.99, also for values of 16 or
//                      more except column 2 on the low-latitude path); 6
//                      horizontal intensity, nT (99999); 7 declination,
//                      degrees (999.99); 8 vertical intensity, nT, downward
//                      (99999); 9 overlap angle, degrees (999.99); 10
//                      azimuth of the CGM pole, degrees (999.99); 11
//                      universal time of magnetic local midnight, hours
//                      (99.99)
//             pla, plo  geocentric latitude and east longitude of the CGM
//                    pole of each column's hemisphere (at the column's
//                    distance), degrees
//   status    fills as listed per quantity.  A latitude above 999 is a fill
//             and is kept (all results are fills); a latitude that is not a
//             number gives the same fills (a CGM one is then replaced by
//             999.99).  The warnings of the conversions may go to message
//             unit 7.
//   notes     Near the magnetic equator, where geocor has no answer, geolow
//             gives the CGM coordinates and the conjugate point, whose
//             position is rounded to hundredths of a degree (halfway cases
//             away from zero).  With hi = 0 (or below), or when point 1 has
//             no CGM latitude, no footprints are computed: rows 1 to 4 of
//             columns 3 and 4 hold 999.99, and their poles are those of the
//             hemispheres of points 1 and 2 (a fill counting as north) at
//             the surface, or at the point's distance when hi is below 0.
//   blocks    writes iyr = iyear and nm = 10 and leaves them so; cgmgeo,
//             a5 and the frame set-up c1 through the routines it calls
//   threads   per-thread blocks: threads may fill tables side by side
void geocgm01(int icor, int iyear, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
              Array1<float, 4>& plo);

// cgm_coordinates: rows 1 to 5 of columns 1 and 2 of geocgm01's table, by
// the same calls in the same order.
//   given     icor   1: geocentric to CGM; any other value: CGM to geocentric
//             iyear  year of the reference field (clamped to 1900..2015 by
//                    it; with the igrf14 generation to 1900..2030)
//             hi     altitude of the point above the Earth's surface, km
//             dat    inputs as for geocgm01: dat(1,1), dat(2,1) for
//                    icor = 1, else dat(3,1), dat(4,1), folded into range
//                    in place as there
//   returned  dat    rows 1 to 5 of columns 1 (the point) and 2 (its
//                    conjugate point, same altitude): geocentric latitude
//                    and east longitude, CGM latitude and longitude
//                    (degrees) and L value (Earth radii), the same bits as
//                    geocgm01 gives for the same input; rows 6 to 11 of
//                    columns 1 and 2 and all of columns 3 and 4 are set to
//                    their fill values (99999 for rows 6 and 8, 99.99 for
//                    row 11, 999.99 otherwise): not computed here
//   status    fills as geocgm01 (999.99 for a missing coordinate or an L of
//             16 or more, except column 2 on the low-latitude path; a
//             latitude above 999 or not a number gives fills); the same
//             warnings on message unit 7 as the conversions of geocgm01
//   notes     cost (300 km, 2010, one core; bench/bench_cgm_coordinates.cpp):
//             two to four field-line traces, 0.25 to 0.55 ms a point
//             against 9 to 16 ms for geocgm01.  On the low-latitude path,
//             near the magnetic equator, the cost is that of geolow, which
//             builds a meridian table of up to 61 conversions for the point
//             and, when the conjugate point needs it too, another on the
//             conjugate's meridian: about 12 ms for a point on a new
//             meridian, as geocgm01.  The coordinates there are
//             interpolated from that table and the gap edges decide the
//             fills, so no entry can be skipped; instead the meridian part
//             of geolow is kept for the last 8 meridians of the thread
//             (geolow_kept below), exactly keyed.  A point on a kept
//             meridian costs its own line, plus the conjugate's table when
//             that meridian is not kept: 2.6 ms a point along a meridian
//             from 30 S to 30 N, 0.8 ms for the same point again.  Uniform
//             random points on the sphere: 1.1 ms a point against 9.2 ms.
//   blocks    writes iyr = iyear and nm = 10 and leaves them so; a5 and the
//             frame set-up c1 through the routines it calls
//   threads   per-thread blocks and kept tables: threads may convert side
//             by side
void cgm_coordinates(int icor, int iyear, float hi, Array2<float, 11, 4>& dat);

// thread_low_latitude_cache: this thread's low-latitude meridian tables,
// which geolow_kept and cgm_coordinates keep between calls; callers that
// evaluate CgmModel values point after point on one thread may pass it too
// (its entries are keyed on generation, year, degree, height, longitude and
// dipole, so sharing it never changes a result).
//   threads   one per thread
LowLatitudeCache& thread_low_latitude_cache();

}  // namespace kolve
