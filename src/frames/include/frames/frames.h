// Rotations between the geocentric frames of the library, and their set-up.
//   GEO  geographic: z along the rotation axis, x through Greenwich.
//   MAG  centred dipole: z along the dipole axis through the northern
//        geomagnetic pole, y = (GEO z) x (MAG z) normalised, x completing.
//   SM   solar-magnetic: z along the dipole axis, y = dipole x sun direction,
//        x in the plane of the dipole and the sun, on the sun side.
//   GSM  solar-magnetospheric: x toward the sun, y as in SM, z completing.
// Positions are cartesian in any length unit; the rotations keep lengths.
// All arithmetic is 32-bit.  The set-up lives in the unit's block c1, one
// per thread: threads may set up and rotate side by side.
#pragma once

namespace kolve {

// recalc: sets up the frames for a date and universal time.
//   given     iyr    year; clamped to 1900..2015 (igrf14 generation,
//                    records/generation.h: 1900..2030)
//             iday   day of the year (1 for 1 January; 0 gives the start of
//                    the year)
//             ihour, min, isec  universal time; ihour > 24 asks for the
//                    dipole only
//   returned  c1: dipole part (ihour any): the degree-1 IGRF-11 coefficients
//             interpolated between the five-yearly epochs 1900..2010,
//             extrapolated with the secular variation for 2010..2015, give
//             the pole direction (st0..stsl); for igrf14 the 14th
//             generation between 1900 and 2025 (every epoch's weight in 32
//             bits) and its 2025-30 secular variation.  Solar part (ihour <= 24): the
//             sun's direction and the sidereal angle give sfi, cfi, sps, cps,
//             shi, chi, hi, psi, xmut and the GEO-to-GSM rotation a11..a33;
//             with ihour > 24 these members keep their values.
//   status    legacy: the first clamped year of the thread is reported on
//             unit 6, once.  igrf14: nothing is printed; every clamping
//             raises rec::Notice::frame_year (records/notices.h)
//   notes     the dipole part is recomputed only when the year, the day or
//             the thread's generation differ from the last computation.  The year 1900 lies outside
//             the span of sun (1901..2099); for it the solar part uses the
//             same day count (which is also right for 1900: a common year,
//             no leap day to count), so a full set-up exists for every year
//             1900..2015.
//   blocks    writes c1
//   threads   per-thread blocks and kept values
void recalc(int iyr, int iday, int ihour, int min, int isec);

// dipole_axis: direction of the dipole axis of the last set-up.
//   returned  sines and cosines of the pole's geographic colatitude (st0,
//             ct0) and east longitude (sl0, cl0), as recalc computed them
//   notes     all zero before the thread's first set-up
//   blocks    reads c1; writes none
//   threads   the calling thread's set-up only
struct DipoleAxis {
  float st0, ct0, sl0, cl0;
};
DipoleAxis dipole_axis();

// geomag: rotates a vector between GEO and MAG for the dipole of year iyr.
//   given     j >= 0: xgeo, ygeo, zgeo;  j < 0: xmag, ymag, zmag
//             iyr    year of the dipole
//   returned  j >= 0: xmag, ymag, zmag;  j < 0: xgeo, ygeo, zgeo
//   notes     when iyr (or the thread's generation) differs from that of
//             its own last set-up, calls recalc(iyr, 0, 25, 0, 0) (dipole at
//             the start of the year).  It
//             does not notice set-ups made directly through recalc in
//             between and then rotates with whatever dipole c1 holds.  The
//             kept year starts at 1, so a first call for year 1 rotates with
//             the initial (zero) block.
//   blocks    reads c1 (writes it through recalc)
//   threads   per-thread blocks and kept year
void geomag(float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag, float& zmag, int j,
            int iyr);

// magsm: rotates a vector between MAG and SM with the set-up of the last
// recalc call that had ihour <= 24.
//   given     j >= 0: xmag, ymag, zmag;  j < 0: xsm, ysm, zsm
//   returned  j >= 0: xsm, ysm, zsm;  j < 0: xmag, ymag, zmag
//   blocks    reads c1
//   threads   per-thread blocks
void magsm(float& xmag, float& ymag, float& zmag, float& xsm, float& ysm, float& zsm, int j);

// smgsm: rotates a vector between SM and GSM with the set-up of the last
// recalc call that had ihour <= 24.
//   given     j >= 0: xsm, ysm, zsm;  j < 0: xgsm, ygsm, zgsm
//   returned  j >= 0: xgsm, ygsm, zgsm;  j < 0: xsm, ysm, zsm
//   blocks    reads c1
//   threads   per-thread blocks
void smgsm(float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm, float& zgsm, int j);

// geodip: a latitude and longitude (degrees) on the sphere between the
// geographic (geocentric) frame and the dipole frame of year iyr.
//   given     j > 0:  dla, dlo (dipole);  j <= 0: sla, slo (geographic)
//   returned  j > 0:  sla, slo;  j <= 0: dla, dlo.  Longitudes in 0..360,
//             latitudes in -90..90.
//   blocks    reads the degrees-to-radians factor const_.umr (set by the
//             example driver, or its initial value); c1 through geomag
//   threads   per-thread blocks
void geodip(int iyr, float& sla, float& slo, float& dla, float& dlo, int j);

}  // namespace kolve
