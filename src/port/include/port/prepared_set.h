// Saved copies of a prepared main-field model, so that a caller evaluating
// points of many years can prepare each year once (reading two coefficient
// files) and switch between the prepared sets without reading again.
#pragma once

#include <memory>

namespace kolve {

// Everything initize and feldcof leave behind for the synthesis, dip and
// L-shell routines: the unit and ellipsoid constants with the reference
// radius, the scaled coefficient set (degree, year, coefficients, file name)
// and its degree-1 terms.  The work areas of the synthesis and the tracer
// are not part of it: every evaluation rebuilds them.  Opaque; copyable.
class PreparedFieldSet {
 public:
  PreparedFieldSet();
  ~PreparedFieldSet();
  PreparedFieldSet(const PreparedFieldSet& other);
  PreparedFieldSet& operator=(const PreparedFieldSet& other);

  struct State;

 private:
  friend void save_prepared_field_set(PreparedFieldSet& into);
  friend void restore_prepared_field_set(const PreparedFieldSet& from);
  std::unique_ptr<State> state_;
};

// Copies the calling thread's current set into a snapshot.
//   given     into, any snapshot (its earlier content is replaced)
//   returned  into holds the thread's current preparation
//   notes     a snapshot taken before any preparation holds the initial
//             (unusable) state; the synthesis then gives NaN as it would
//   blocks    reads igrf1, model, dipol; writes none
//   threads   touches only the calling thread's blocks
void save_prepared_field_set(PreparedFieldSet& into);

// Makes a snapshot the calling thread's current set.
//   given     from, a snapshot filled by save_prepared_field_set (possibly in
//             another thread)
//   returned  the thread's blocks hold exactly the state the preparation
//             saved in from left: every later evaluation gives the bits it
//             would give right after that initize + feldcof
//   blocks    writes igrf1, model, dipol; reads none
//   threads   touches only the calling thread's blocks; from is only read
void restore_prepared_field_set(const PreparedFieldSet& from);

}  // namespace kolve
