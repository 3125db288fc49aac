// Rotations between the geocentric frames of the library, and their set-up.
//   GEO  geographic: z along the rotation axis, x through Greenwich.
//   MAG  centred dipole: z along the dipole axis through the northern
//        geomagnetic pole, y = (GEO z) x (MAG z) normalised, x completing.
//   SM   solar-magnetic: z along the dipole axis, y = dipole x sun direction,
//        x in the plane of the dipole and the sun, on the sun side.
//   GSM  solar-magnetospheric: x toward the sun, y as in SM, z completing.
// Positions are cartesian in any length unit; the rotations keep lengths.
// All arithmetic is 32-bit.  The set-up lives in blk::c1 (igrf/blocks.h).
#pragma once

namespace kolve {

// Sets up blk::c1 for a date and universal time.
//   in  iyr    year.  legacy generation: clamped to 1900..2015 (the first
//              clamped year of the thread is reported on unit 6, once).
//              igrf14 (igrf/generation.h): clamped to 1900..2030, each
//              clamping raises the notice rec::Notice::frame_year
//              (records/notices.h), nothing printed.
//       iday   day of the year (1 for 1 January; 0 gives the start of the year)
//       ihour, min, isec  universal time; ihour > 24 asks for the dipole only
// Dipole part: the degree-1 IGRF-11 coefficients interpolated between the
// five-yearly epochs 1900..2010, extrapolated with the secular variation for
// 2010..2015, give the pole direction (st0..stsl); for igrf14 the 14th
// generation between 1900 and 2025 (every epoch's weight in 32 bits) and its
// 2025-30 secular variation.  It is recomputed only when the year, the day or
// the thread's generation differ from the last computation.
// Solar part (ihour <= 24): the sun's direction and the sidereal angle give
// sfi, cfi, sps, cps, shi, chi, hi, psi, xmut and the GEO-to-GSM rotation
// a11..a33.  With ihour > 24 these members keep their values.
// The year 1900 lies outside the span of sun (1901..2099); for it the solar
// part uses the same day count (which is also right for 1900: a common year,
// no leap day to count), so a full set-up exists for every year 1900..2015.
void recalc(int iyr, int iday, int ihour, int min, int isec);

// Rotates a vector between GEO and MAG for the dipole of year iyr.
//   j >= 0: in xgeo, ygeo, zgeo; out xmag, ymag, zmag.
//   j < 0:  in xmag, ymag, zmag; out xgeo, ygeo, zgeo.
// When iyr (or the thread's generation) differs from that of its own last
// set-up, calls recalc(iyr, 0, 25, 0, 0) (dipole at the start of the year).  It does not
// notice set-ups made directly through recalc in between and then rotates
// with whatever dipole blk::c1 holds.  The kept year starts at 1, so a first
// call for year 1 rotates with the initial (zero) block.
void geomag(float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag, float& zmag, int j,
            int iyr);

// Rotates a vector between MAG and SM with the set-up of the last recalc
// call that had ihour <= 24.
//   j >= 0: in xmag, ymag, zmag; out xsm, ysm, zsm.
//   j < 0:  in xsm, ysm, zsm; out xmag, ymag, zmag.
void magsm(float& xmag, float& ymag, float& zmag, float& xsm, float& ysm, float& zsm, int j);

// Rotates a vector between SM and GSM with the set-up of the last recalc
// call that had ihour <= 24.
//   j >= 0: in xsm, ysm, zsm; out xgsm, ygsm, zgsm.
//   j < 0:  in xgsm, ygsm, zgsm; out xsm, ysm, zsm.
void smgsm(float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm, float& zgsm, int j);

// Converts a latitude and longitude (degrees) on the sphere between the
// geographic (geocentric) frame and the dipole frame of year iyr.
//   j > 0:  in dla, dlo (dipole); out sla, slo (geographic).
//   j <= 0: in sla, slo; out dla, dlo.
// Output longitudes lie in 0..360, latitudes in -90..90.  Uses the
// degrees-to-radians factor blk::const_.umr.
void geodip(int iyr, float& sla, float& slo, float& dla, float& dlo, int j);

}  // namespace kolve
