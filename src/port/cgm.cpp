// The CGM routines of the older interface: each call runs the routine of the
// cgm unit on a context made from the calling thread's blocks, its reference
// field and its frame set-up, and puts the blocks back afterwards.
#include "port/cgm.h"

#include "cgm/detail/field_line.h"
#include "cgm/detail/ridders.h"
#include "port/detail/cgm_blocks.h"
#include "port/diagnostics.h"
#include "port/frames.h"
#include "port/refield.h"
#include "port/generation.h"
#include "base/generation.h"

namespace kolve {

namespace {

// Set when cgmgla or cgmglo hand a fill to the derivative (per thread, as
// the routines always kept it); ovl_ang clears it before its searches.
thread_local bool circle_fill_seen = false;

// The field and frame of the thread, prepared at their first use in the
// call: igrf's table for the year (with its event) and geomag's
// set-up for the year (with recalc's), in the order the routine needs them.
class ThreadSources final : public CgmSources {
 public:
  explicit ThreadSources(int iyr) : iyr_(iyr) {}
  const ReferenceField& reference_field() override { return kept_reference_field(iyr_); }
  const FrameSetup& dipole_frame() override { return geomag_setup(iyr_); }

 private:
  int iyr_;
};

// One call on the thread's blocks: the context holds copies of iyr, nm, a5,
// cgmgeo and the fill flag while the routine runs; the destructor writes
// the ones a routine may change back.
class ThreadCall {
 public:
  ThreadCall() : sources_(blk::iyr.iyr) {
    ctx.generation = generation();
    ctx.iyr = blk::iyr.iyr;
    ctx.nm = blk::nm.nm;
    ctx.ds3 = blk::a5.ds3;
    ctx.circle = {blk::cgmgeo.clat, blk::cgmgeo.cr360, blk::cgmgeo.cr0, blk::cgmgeo.rh};
    ctx.circle_fill_seen = circle_fill_seen;
    ctx.sources = &sources_;
    ctx.diagnostics = &thread_diagnostics();
  }
  ~ThreadCall() {
    blk::nm.nm = ctx.nm;
    blk::a5.ds3 = ctx.ds3;
    blk::cgmgeo.clat = ctx.circle.clat;
    blk::cgmgeo.cr360 = ctx.circle.cr360;
    blk::cgmgeo.cr0 = ctx.circle.cr0;
    blk::cgmgeo.rh = ctx.circle.rh;
    circle_fill_seen = ctx.circle_fill_seen;
  }
  ThreadCall(const ThreadCall&) = delete;
  ThreadCall& operator=(const ThreadCall&) = delete;

  CgmContext ctx;

 private:
  ThreadSources sources_;
};

}  // namespace

LowLatitudeCache& thread_low_latitude_cache() {
  thread_local LowLatitudeCache cache;
  return cache;
}

void shag(float& x, float& y, float& z, float ds) {
  ThreadCall call;
  shag(call.ctx, x, y, z, ds);
}

void right(float x, float y, float z, float& r1, float& r2, float& r3) {
  ThreadCall call;
  right(call.ctx, x, y, z, r1, r2, r3);
}

void geocor(float sla, float slo, float rh, float& dla, float& dlo, float& cla, float& clo,
            float& pmi) {
  ThreadCall call;
  geocor(call.ctx, sla, slo, rh, dla, dlo, cla, clo, pmi);
}

void corgeo(float& sla, float& slo, float rh, float& dla, float& dlo, float cla, float clo,
            float& pmi) {
  ThreadCall call;
  corgeo(call.ctx, sla, slo, rh, dla, dlo, cla, clo, pmi);
}

void geolow(float slar, float slor, float rh, float& clar, float& clor, float& rbm, float& slac,
            float& sloc) {
  ThreadCall call;
  geolow(call.ctx, slar, slor, rh, clar, clor, rbm, slac, sloc);
}

void geolow_kept(float slar, float slor, float rh, float& clar, float& clor, float& rbm,
                 float& slac, float& sloc) {
  ThreadCall call;
  geolow_kept(call.ctx, thread_low_latitude_cache(), slar, slor, rh, clar, clor, rbm, slac, sloc);
}

void ftprnt(float rh, float sla, float slo, float cla, float clo, float& acla, float& aclo,
            float& slaf, float& slof, float rf) {
  ThreadCall call;
  ftprnt(call.ctx, rh, sla, slo, cla, clo, acla, aclo, slaf, slof, rf);
}

void mfc(float sla, float slo, float r, float& h, float& d, float& z) {
  ThreadCall call;
  mfc(call.ctx, sla, slo, r, h, d, z);
}

float ovl_ang(float sla, float slo, float cla, float clo, float rr) {
  ThreadCall call;
  return ovl_ang(call.ctx, sla, slo, cla, clo, rr);
}

float azm_ang(float sla, float slo, float cla, float pla, float plo) {
  ThreadCall call;
  return azm_ang(call.ctx, sla, slo, cla, pla, plo);
}

void mltut(float sla, float slo, float cla, float pla, float plo, float& ut) {
  ThreadCall call;
  mltut(call.ctx, sla, slo, cla, pla, plo, ut);
}

float dfridr(float (*func)(float&), float x, float h, float& err) {
  return detail::ridders_derivative(func, x, h, err, &thread_diagnostics());
}

float cgmgla(float& clon) {
  ThreadCall call;
  return cgmgla(call.ctx, clon);
}

float cgmglo(float& clon) {
  ThreadCall call;
  return cgmglo(call.ctx, clon);
}

void geocgm01(int icor, int iyear, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
              Array1<float, 4>& plo) {
  blk::iyr.iyr = iyear;
  ThreadCall call;
  geocgm01(call.ctx, icor, hi, dat, pla, plo);
}

void cgm_coordinates(int icor, int iyear, float hi, Array2<float, 11, 4>& dat) {
  blk::iyr.iyr = iyear;
  ThreadCall call;
  cgm_coordinates(call.ctx, icor, hi, dat, &thread_low_latitude_cache());
}

}  // namespace kolve
