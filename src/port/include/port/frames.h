// The frame set-up and rotations through the per-thread entry points of the
// older interface: recalc writes the shared block c1 of the calling thread,
// geomag, magsm and smgsm rotate with it, geodip converts through geomag.
// New code builds a DipoleFrame (frames/dipole_frame.h) and shares it.
#pragma once

#include "frames/dipole_frame.h"

namespace kolve {

// recalc: sets up the frames for a date and universal time.
//   given     iyr    year; clamped to 1900..2015 (igrf14 generation,
//                    base/generation.h: 1900..2030)
//             iday   day of the year (1 for 1 January; 0 gives the start of
//                    the year)
//             ihour, min, isec  universal time; ihour > 24 asks for the
//                    dipole only
//   returned  c1: dipole part (ihour any) as set_up_dipole, solar part
//             (ihour <= 24) as set_up_solar from the dipole members the
//             block then holds; with ihour > 24 the solar members keep
//             their values.
//   status    legacy: the first clamped year of the thread is reported
//             (frame_year_clamped to thread_diagnostics(), port/
//             diagnostics.h, which the text sink writes on unit 6), once.
//             igrf14: every clamping is reported; the text sink prints
//             nothing for it
//   notes     the dipole part is recomputed only when the year, the day or
//             the thread's generation differ from the last computation
//             (the kept year is the clamped one, so a clamped year is
//             recomputed every time).
//   blocks    writes c1
//   threads   per-thread blocks and kept values
void recalc(int iyr, int iday, int ihour, int min, int isec);

// dipole_axis: direction of the dipole axis of the last set-up.
//   returned  st0, ct0, sl0, cl0 as recalc computed them
//   notes     all zero before the thread's first set-up
//   blocks    reads c1; writes none
//   threads   the calling thread's set-up only
DipoleAxis dipole_axis();

// geomag: rotates a vector between GEO and MAG for the dipole of year iyr.
//   given     j >= 0: xgeo, ygeo, zgeo;  j < 0: xmag, ymag, zmag
//             iyr    year of the dipole
//   returned  j >= 0: xmag, ymag, zmag;  j < 0: xgeo, ygeo, zgeo
//   notes     when iyr (or the thread's generation) differs from that of
//             its own last set-up, calls recalc(iyr, 0, 25, 0, 0) (dipole at
//             the start of the year).  It does not notice set-ups made
//             directly through recalc in between and then rotates with
//             whatever dipole c1 holds.  The kept year starts at 1, so a
//             first call for year 1 rotates with the initial (zero) block.
//   blocks    reads c1 (writes it through recalc)
//   threads   per-thread blocks and kept year
void geomag(float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag, float& zmag, int j,
            int iyr);

// geomag_setup: the set-up geomag rotates with for year iyr: makes geomag's
// set-up for the year when it would make one, and returns the block.
//   blocks    reads c1 (writes it through recalc)
//   threads   per-thread blocks and kept year
const FrameSetup& geomag_setup(int iyr);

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
//   blocks    c1 through geomag (angles converted with the 32-bit factor
//             kUmr32 of base/legacy_constants.h)
//   threads   per-thread blocks
void geodip(int iyr, float& sla, float& slo, float& dla, float& dlo, int j);

}  // namespace kolve
