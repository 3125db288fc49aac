// CGM coordinates over a shared reference field and dipole frame.
#include "cgm/cgm_model.h"

#include "cgm/cgm_coordinates.h"
#include "cgm/geocgm01.h"

namespace kolve {

// Keeps one field and one frame for the same generation and year; each const call wraps them in a
// fresh context, which takes the changes tracing makes.
CgmModel::CgmModel(Generation g, int year) : field_(g, year), frame_(g, year, 0) {}

CgmContext CgmModel::context() const {
  CgmContext ctx;
  ctx.generation = field_.generation();
  ctx.iyr = field_.year();
  ctx.nm = 10;
  // Borrowed by address, so the model must outlive the context.
  ctx.field = &field_;
  ctx.frame = &frame_.setup();
  return ctx;
}

void CgmModel::geocgm01(int icor, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
                        Array1<float, 4>& plo, DiagnosticSink* sink) const {
  CgmContext ctx = context();
  ctx.diagnostics = sink;
  // The qualifier is needed: the member's own name hides the free function.
  kolve::geocgm01(ctx, icor, hi, dat, pla, plo);
}

void CgmModel::coordinates(int icor, float hi, Array2<float, 11, 4>& dat,
                           LowLatitudeCache* low, DiagnosticSink* sink) const {
  CgmContext ctx = context();
  ctx.diagnostics = sink;
  cgm_coordinates(ctx, icor, hi, dat, low);
}

}  // namespace kolve
