// CGM coordinates as a value: the reference field and the dipole frame of a
// generation and calendar year, built once and shared by any number of
// threads, with the driver and its coordinates-only half as const methods.
#pragma once

#include "cgm/cgm_context.h"
#include "cgm/geolow.h"
#include "frames/dipole_frame.h"
#include "base/generation.h"
#include "base/onebased.h"
#include "refield/reference_field.h"

namespace kolve {

// CgmModel: what the CGM routines trace and rotate with for (generation,
// year): ReferenceField(g, year) and the dipole of DipoleFrame(g, year, 0),
// the dipole at the start of the year, the one the frame rotations of the
// CGM routines always set up.
//   constructor  g, year  generation and calendar year; a year outside the
//                         tables is clamped by both (clamped()); the
//                         caller reports it
//   threads      immutable; every method const and safe to call from many
//                threads at once (each call works on a context of its own)
class CgmModel {
 public:
  CgmModel(Generation g, int year);

  Generation generation() const { return field_.generation(); }
  int year() const { return field_.year(); }
  bool clamped() const { return field_.clamped() || frame_.clamped(); }
  const ReferenceField& reference_field() const { return field_; }
  const DipoleFrame& dipole_frame() const { return frame_; }

  // context: a fresh work state (degree 10, no step, no circle) over this
  // model's field and frame, for calling the routines of the cgm unit
  // directly.  It points into the model, which must outlive it.
  CgmContext context() const;

  // geocgm01: the 11 by 4 table of the driver (cgm/geocgm01.h) for the
  // point of dat, bit for bit that of the per-thread driver for this
  // generation and year on a fresh thread.
  //   given     icor, hi, dat  as for geocgm01
  //   returned  dat, pla, plo  as for geocgm01
  //             sink   where the conversions' warnings go (events of
  //                    base/diagnostics.h), or null to drop them
  //   status    the fills of geocgm01; its warnings reported to sink
  void geocgm01(int icor, float hi, Array2<float, 11, 4>& dat, Array1<float, 4>& pla,
                Array1<float, 4>& plo, DiagnosticSink* sink = nullptr) const;

  // coordinates: rows 1 to 5 of columns 1 and 2 alone (cgm/cgm_coordinates.h),
  // the same bits.
  //   given     icor, hi, dat  as for cgm_coordinates
  //             low    a cache of low-latitude meridian tables owned by the
  //                    caller (one thread at a time), or null for none; it
  //                    may serve models of other generations and years, its
  //                    entries are keyed by them
  //             sink   where the warnings go, or null
  //   returned  dat  as for cgm_coordinates
  void coordinates(int icor, float hi, Array2<float, 11, 4>& dat,
                   LowLatitudeCache* low = nullptr, DiagnosticSink* sink = nullptr) const;

 private:
  ReferenceField field_;
  DipoleFrame frame_;
};

}  // namespace kolve
