// The frame set-up of the older interface: the shared block c1 of each
// thread, recalc's kept year and day, geomag's own kept year and the
// once-per-thread year message.
#include "port/frames.h"
#include "base/legacy_constants.h"

#include "port/detail/frames_blocks.h"
#include "port/diagnostics.h"
#include "port/generation.h"
#include "base/generation.h"

namespace kolve {

namespace {

// Kept by recalc: the clamped year and the day of the last dipole
// computation, and whether the year message has been written.
thread_local int kept_iye = 0;
thread_local int kept_ide = 0;
thread_local int kept_ipr = 0;
thread_local Generation kept_gen = Generation::legacy;

// Kept by geomag: the year of its last set-up request.
thread_local int kept_ii = 1;
thread_local Generation kept_ii_gen = Generation::legacy;

// The clamped year as an event of the thread's sink (the text sink prints
// the legacy message).
void report_year(Generation gen, int given, int used) {
  Diagnostic d;
  d.kind = DiagnosticKind::frame_year_clamped;
  d.generation = gen;
  d.year_given = given;
  d.year_used = used;
  d.routine = "RECALC";
  thread_diagnostics().report(d);
}

}  // namespace

void recalc(int iyr, int iday, int ihour, int min, int isec) {
  auto& c = blk::c1;
  const Generation gen = generation();
  if (!(iyr == kept_iye && iday == kept_ide && gen == kept_gen)) {
    kept_ide = iday;
    kept_gen = gen;
    const int iy = frame_year(gen, iyr);
    if (gen == Generation::legacy) {
      if (iyr != iy && kept_ipr == 0) report_year(gen, iyr, iy);
      if (iyr != iy) kept_ipr = 1;
    } else {
      if (iyr != iy) report_year(gen, iyr, iy);
    }
    kept_iye = iy;
    set_up_dipole(gen, iy, iday, c);
  }
  if (ihour > 24) return;
  set_up_solar(iday, ihour, min, isec, c);
}

const FrameSetup& geomag_setup(int iyr) {
  // A change of generation asks for a set-up as a change of year does.
  if (iyr != kept_ii || generation() != kept_ii_gen) {
    kept_ii = iyr;
    kept_ii_gen = generation();
    recalc(kept_ii, 0, 25, 0, 0);
  }
  return blk::c1;
}

void geomag(float& xgeo, float& ygeo, float& zgeo, float& xmag, float& ymag, float& zmag, int j,
            int iyr) {
  geomag(geomag_setup(iyr), xgeo, ygeo, zgeo, xmag, ymag, zmag, j);
}

void magsm(float& xmag, float& ymag, float& zmag, float& xsm, float& ysm, float& zsm, int j) {
  magsm(blk::c1, xmag, ymag, zmag, xsm, ysm, zsm, j);
}

void smgsm(float& xsm, float& ysm, float& zsm, float& xgsm, float& ygsm, float& zgsm, int j) {
  smgsm(blk::c1, xsm, ysm, zsm, xgsm, ygsm, zgsm, j);
}

void geodip(int iyr, float& sla, float& slo, float& dla, float& dlo, int j) {
  // Both directions rotate once, through geomag and its set-up check.
  geodip(geomag_setup(iyr), kUmr32, sla, slo, dla, dlo, j);
}

DipoleAxis dipole_axis() {
  const auto& c = blk::c1;
  return {c.st0, c.ct0, c.sl0, c.cl0};
}

}  // namespace kolve
