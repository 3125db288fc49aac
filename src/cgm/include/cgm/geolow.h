// CGM coordinates close to the magnetic equator, where the field line of a
// point returns to the Earth before reaching the dipole equator and geocor
// has no answer.
#pragma once

#include <memory>

#include "cgm/cgm_context.h"

namespace kolve {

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
//   context   field and frame of ctx, degree ctx.nm (unchanged afterwards, geocor
//             restores it); ctx.ds3 written by the steps
//   threads   ctx belongs to one evaluation on one thread; the field and
//             frame it points at may be shared between threads
void geolow(CgmContext& ctx, float slar, float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
            float& sloc);

// LowLatitudeMeridian: the meridian table of geolow at one longitude and
// distance, for callers that tabulate geolow (the fast CGM tables).  Entry
// e (0 to 60) is geographic latitude 30 - e degrees, the entry of geolow's
// table 61 + e.
//   arlat, arlon  CGM latitude and longitude of the entry, degrees: geocor's
//                 where its passes reached, across a bridged gap the bridge
//                 (as geolow gives it to a point whose own field minimum is
//                 found), 999.99 elsewhere
//   gap           geocor failed somewhere on the meridian (n999 = 1)
//   bridged       the gap has both edges and was bridged
//   ramps         the latitudes across it are the two ramps (else the
//                 straight line between the edges)
//   edge_nobm     a search on an edge line found no minimum: every point of
//                 the meridian then gets the straight line and fills for its
//                 summit and conjugate point
//   jcn, jcs      the gap's edges as table entries (61 to 121), 0 if none
struct LowLatitudeMeridian {
  float arlat[61];
  float arlon[61];
  bool gap = false;
  bool bridged = false;
  bool ramps = false;
  bool edge_nobm = false;
  int jcn = 0;
  int jcs = 0;
};

// geolow_meridian: the meridian part of geolow at longitude slor
// (degrees) and distance rh (Earth radii), the same bits as geolow's own.
//   context, threads  as geolow
void geolow_meridian(CgmContext& ctx, float slor, float rh, LowLatitudeMeridian& out);

// geolow_own_line: the point's own part of geolow: the field minimum of the
// line through (slar, slor, rh) and its conjugate point, the same bits as
// geolow's rbm, slac, sloc where the search succeeds.
//   returned  true with rbm (Earth radii), slac, sloc (degrees); false,
//             with all three 999.99, when the search runs into the Earth
//             or fails (geolow then gives fills or the straight line)
//   context, threads  as geolow
//   rla       where not null, and the search finds the minimum, the
//             geographic latitude of the minimum, degrees
bool geolow_own_line(CgmContext& ctx, float slar, float slor, float rh, float& rbm, float& slac,
                     float& sloc, float* rla = nullptr);

// geolow_line_minimum: the field minimum of the line through (slar, slor,
// rh) as geolow searches it, with steps sized for the dipole line of CGM
// latitude cla (degrees): geolow's search on a gap's edge line uses the
// edge entry's CGM latitude, that of the point's own line 0.  The step
// changes where the halving lands, so the two searches of one line differ
// by a few thousandths of a degree.
//   returned  true with rla, the geographic latitude of the minimum
//             (degrees); false where the search runs into the Earth or
//             fails (rla untouched)
//   context, threads  as geolow
bool geolow_line_minimum(CgmContext& ctx, float cla, float slar, float slor, float rh, float& rla);

// geolow_with_passes: geolow with the meridian table after its two passes
// given instead of traced: arlat, arlon the entries 61 to 121 (30 N to
// 30 S) as geocor's passes from 30 N and from 30 S towards the equator
// leave them (their results up to each pass's first failure, 999.99
// beyond).  Everything else (the gap, the bridge, the edge lines' minima,
// the point's own line, the interpolation) as geolow; the same bits as
// geolow where the entries are geocor's.
//   context, threads  as geolow
void geolow_with_passes(CgmContext& ctx, const float* arlat, const float* arlon, float slar,
                        float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
                        float& sloc);

// LowLatitudeGap: the gap of a meridian table after its two passes.
//   gap       some entry between the passes holds no result (n999 = 1)
//   bridged   the gap has both edges (and geolow bridges it)
//   jcn, jcs  the edges as table entries (61 to 121), 0 if none
//   slan, slas  their geographic latitudes, degrees (0 where not bridged)
struct LowLatitudeGap {
  bool gap = false;
  bool bridged = false;
  int jcn = 0;
  int jcs = 0;
  float slan = 0.0f;
  float slas = 0.0f;
};

// geolow_gap: the gap of the meridian table arlat (entries 61 to 121, as
// geolow_with_passes takes them), found as geolow finds it.
//   threads   pure function of its input
void geolow_gap(const float* arlat, LowLatitudeGap& out);

// LowLatitudeLines: what geolow finds by field-minimum searches, given
// instead (for callers that know them from tables).
//   edges       rlan, rlas and edge_nobm given; else the edge lines are
//               searched as geolow does
//   edge_nobm   a search on an edge line finds no minimum (straight line,
//               fills for the summit and conjugate point)
//   rlan, rlas  geographic latitudes of the minima of the northern and
//               southern edge lines, degrees
//   own         the point's own line given, its minimum found: rbm (Earth
//               radii) its distance, slac, sloc (degrees) the conjugate
//               point; else searched and traced as geolow does
struct LowLatitudeLines {
  bool edges = false;
  bool edge_nobm = false;
  float rlan = 0.0f;
  float rlas = 0.0f;
  bool own = false;
  float rbm = 0.0f;
  float slac = 0.0f;
  float sloc = 0.0f;
};

// geolow_with_lines: geolow_with_passes with the field minima of the edge
// lines and the point's own line taken from lines where given: the gap, the
// bridge, its ramps (their form decided on the given minima) and the
// interpolation as geolow.  With nothing given, geolow_with_passes' bits.
//   given     arlat, arlon, slar, slor, rh  as geolow_with_passes; lines
//   returned, status  as geolow; with the own line given, rbm, slac, sloc
//             are its values (or fills where the edges' minima make the
//             bridge a straight line)
//   context, threads  as geolow
void geolow_with_lines(CgmContext& ctx, const float* arlat, const float* arlon,
                       const LowLatitudeLines& lines, float slar, float slor, float rh, float& clar,
                       float& clor, float& rbm, float& slac, float& sloc);

// LowLatitudeCache: the meridian parts of geolow kept between calls, for
// callers that convert many points on few meridians (or the same point
// again).  The table along the meridian, its gap and bridge longitudes and
// the field minima of the two gap edges do not depend on the point's
// latitude; the cache keeps them for its last 8 meridians, each under the
// coefficient generation of the context, the year (ctx.iyr) and degree
// (ctx.nm) of the reference field, the bits of rh and slor and the bits of
// the dipole axis of the frame, and builds them again whenever any of these
// differs.  About 12 kB, on the heap.
//   threads   one cache serves one thread at a time (the caller owns it)
class LowLatitudeCache {
 public:
  LowLatitudeCache();
  ~LowLatitudeCache();
  LowLatitudeCache(LowLatitudeCache&&) noexcept;
  LowLatitudeCache& operator=(LowLatitudeCache&&) noexcept;

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  friend void geolow_kept(CgmContext& ctx, LowLatitudeCache& cache, float slar, float slor,
                          float rh, float& clar, float& clor, float& rbm, float& slac,
                          float& sloc);
};

// geolow_kept: geolow, the same outputs bit for bit, with the meridian part
// looked up in (or added to) cache.
//   given, returned, status  as geolow
//   notes     only the point's own field minimum, its conjugate point, the
//             bridge latitudes and the interpolation are computed on every
//             call.  The frame of ctx is asked for before the lookup (its
//             dipole axis is part of the key).
//   context   as geolow
//   threads   as geolow; cache as LowLatitudeCache
void geolow_kept(CgmContext& ctx, LowLatitudeCache& cache, float slar, float slor, float rh,
                 float& clar, float& clor, float& rbm, float& slac, float& sloc);

}  // namespace kolve
