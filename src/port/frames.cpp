// The frame set-up of the older interface: the shared block c1 of each
// thread, recalc's kept year and day, geomag's own kept year and the
// once-per-thread year message.
#include "port/frames.h"
#include "records/legacy_constants.h"

#include <string>

#include "port/detail/frames_blocks.h"
#include "records/detail/common_blocks.h"
#include "port/generation.h"
#include "records/generation.h"
#include "records/notices.h"
#include "records/output.h"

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

void write_year_message(int given, int used) {
  rec::raise_notice(rec::Notice::frame_year);
  rec::write_record("");
  rec::write_record(std::string(" RECALC: GIVEN YEAR") + rec::int_field(given, 5) +
                    " IS OUT OF INTERVAL 1900-2010");
  rec::write_record(std::string("   *** CALCULATIONS WILL BE DONE FOR YEAR =") +
                    rec::int_field(used, 5) + " ***");
  rec::write_record("");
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
      if (iyr != iy && kept_ipr == 0) write_year_message(iyr, iy);
      if (iyr != iy) kept_ipr = 1;
    } else {
      if (iyr != iy) rec::raise_notice(rec::Notice::frame_year);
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
