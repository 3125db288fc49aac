/*
 * Copies the igrf1, model and dipol blocks between blk and a State held on the heap, so a prepared
 * field can be set aside and put back later.
 */
#include "port/prepared_set.h"

#include "port/detail/blocks.h"

namespace kolve {

struct PreparedFieldSet::State {
  struct igrf1 igrf1;
  struct model model;
  struct dipol dipol;
};

PreparedFieldSet::PreparedFieldSet() : state_(std::make_unique<State>()) {}
// Defined here because destroying the State needs its complete type.
PreparedFieldSet::~PreparedFieldSet() = default;
PreparedFieldSet::PreparedFieldSet(const PreparedFieldSet& other)
    : state_(std::make_unique<State>(*other.state_)) {}
// Copies into the State already owned, so nothing is allocated and self-assignment is harmless.
PreparedFieldSet& PreparedFieldSet::operator=(const PreparedFieldSet& other) {
  *state_ = *other.state_;
  return *this;
}
void save_prepared_field_set(PreparedFieldSet& into) {
  into.state_->igrf1 = blk::igrf1;
  into.state_->model = blk::model;
  into.state_->dipol = blk::dipol;
}

void restore_prepared_field_set(const PreparedFieldSet& from) {
  blk::igrf1 = from.state_->igrf1;
  blk::model = from.state_->model;
  blk::dipol = from.state_->dipol;
}

}  // namespace kolve
