// CGM coordinates close to the magnetic equator, where the field line of a
// point returns to the Earth before reaching the dipole equator and geocor
// has no answer.
#pragma once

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
//   blocks    reads iyr (year) and nm (degree; unchanged afterwards, geocor
//             restores it); a5 written by the steps
//   threads   per-thread blocks: threads may convert side by side
void geolow(float slar, float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
            float& sloc);

}  // namespace kolve
