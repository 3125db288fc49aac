// What one CGM evaluation works with: the reference field and the dipole
// frame it traces and rotates with, and the small mutable state that the
// routines hand to each other within the evaluation (the degree of the
// reference field, the tracing step of the field-line stages, the circle of
// the overlap-angle searches).  Every CGM routine takes a CgmContext as its
// first argument instead of reading shared blocks.
//
// The routines write no text: their warnings are events (base/diagnostics.h)
// reported to the context's sink.
//
// A context is cheap to make and belongs to one evaluation on one thread;
// the field and the frame it points at are immutable and may be shared
// (CgmModel, cgm/cgm_model.h, makes contexts over values it owns).  The
// per-thread entry points of the older interface (port/cgm.h) make a
// context over their thread's blocks for every call.
#pragma once

#include <cstdint>

#include "frames/dipole_frame.h"
#include "base/diagnostics.h"
#include "base/generation.h"
#include "refield/reference_field.h"

namespace kolve {

// The circle followed by the CGM latitude and longitude searches of the
// overlap angle: CGM latitude clat at distance rh (Earth radii); cr360 and
// cr0 mark a point near the 0/360 seam (longitude >= 270, <= 90), where the
// geographic longitudes are kept continuous across it.
struct CgmCircle {
  float clat = 0.0f;
  bool cr360 = false;
  bool cr0 = false;
  float rh = 0.0f;
};

// Where a context finds its field and frame when it was not given them up
// front: asked once, at the first use of each (the compatibility layer
// prepares its per-thread ones then, with their messages, in the order the
// routines first need them).  The returned objects must stay unchanged for
// the life of the context.
class CgmSources {
 public:
  virtual const ReferenceField& reference_field() = 0;
  virtual const FrameSetup& dipole_frame() = 0;

 protected:
  ~CgmSources() = default;
};

struct CgmContext {
  Generation generation = Generation::legacy;  // of the field and frame
  std::int32_t iyr = 0;       // calendar year asked for
  std::int32_t nm = 10;       // highest degree of the reference field summed
  float ds3 = 0.0f;           // a third of the current tracing step, sign reversed
  CgmCircle circle;           // the overlap angle's search circle
  bool circle_fill_seen = false;  // a circle search met a fill (ovl_ang's test)

  const ReferenceField* field = nullptr;  // the reference field, or null
  const FrameSetup* frame = nullptr;      // the dipole frame (dipole part), or null
  CgmSources* sources = nullptr;          // asked when field or frame is null
  // Where the routines report their warnings (a point too near the CGM
  // equator, a pole in the other hemisphere, ...); null drops them.
  DiagnosticSink* diagnostics = nullptr;

  const ReferenceField& reference_field() {
    if (field == nullptr) field = &sources->reference_field();
    return *field;
  }
  const FrameSetup& dipole_frame() {
    if (frame == nullptr) frame = &sources->dipole_frame();
    return *frame;
  }
};

}  // namespace kolve
