// The main field model as an immutable value, and the cache of such values.
#include "mainfield/model.h"

#include <bit>
#include <utility>

#include "mainfield/detail/core.h"
#include "mainfield/detail/state.h"

namespace kolve {

FieldModel::FieldModel(Generation gen, std::string directory, float year)
    : generation_(gen), directory_(std::move(directory)), year_(year) {
  // The preparation of initize + feldcof on a set of our own.  The year
  // check comes first, as in feldcof; no channel is given for the getshc
  // error line, the exception carries its text.
  detail::check_field_year(gen, year);
  extrapolated_ = detail::after_secular_variation(gen, year);
  auto set = std::make_unique<PreparedField>();
  detail::set_constants(set->igrf1);
  ShcReadFailure failure;
  dimo_ = detail::prepare_coefficients(gen, directory_, year, set->igrf1, set->model, set->dipol,
                                       failure, 0);
  degree_ = set->model.nmax;
  set_ = std::move(set);
}

FieldModel::~FieldModel() = default;

std::shared_ptr<const FieldModel> FieldModel::create(Generation gen, std::string directory,
                                                     float year) {
  // The constructor is private; a shared_ptr of a new object keeps it so.
  return std::shared_ptr<const FieldModel>(new FieldModel(gen, std::move(directory), year));
}

FieldComponents FieldModel::field(float lat, float lon, float height) const {
  igrf2 w;
  FieldComponents b;
  detail::field_at_geodetic(set_->igrf1, set_->model, w, lat, lon, height, b.north, b.east,
                            b.down, b.total);
  return b;
}

DipAngles FieldModel::dip_angles(float lat, const FieldComponents& b) const {
  DipAngles a;
  detail::dip_angles_of(set_->igrf1.umr, lat, b.north, b.east, b.down, b.total, a.dec, a.dip,
                        a.dipl, a.modip);
  return a;
}

DipAngles FieldModel::dip(float lat, float lon, float height) const {
  return dip_angles(lat, field(lat, lon, height));
}

LShellValue FieldModel::lshell(float lat, float lon, float height, float step,
                               LShellWork* work) const {
  igrf2 w;
  fidb0 sp;  // the weakest point of the trace; not part of the result
  detail::TracerSteps steps;
  LShellValue v;
  if (work != nullptr) {
    detail::lshell_on_set(set_->igrf1, set_->model, w, sp, steps, work->trace, lat, lon, height,
                          dimo_, step, v.l, v.icode, v.dipl, v.babs);
  } else {
    std::vector<float> trace;  // stays empty for the fixed step
    detail::lshell_on_set(set_->igrf1, set_->model, w, sp, steps, trace, lat, lon, height, dimo_,
                          step, v.l, v.icode, v.dipl, v.babs);
  }
  return v;
}

// ---- the cache -------------------------------------------------------------------

namespace {
std::uint64_t key_of(Generation gen, float year) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gen)) << 32) |
         std::bit_cast<std::uint32_t>(year);
}
}  // namespace

std::shared_ptr<const FieldModel> FieldModelCache::get(Generation gen,
                                                       std::string_view directory, float year) {
  const std::uint64_t key = key_of(gen, year);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Directory& d : directories_) {
      if (d.name != directory) continue;
      if (auto it = d.models.find(key); it != d.models.end()) return it->second;
      break;
    }
  }
  // Built outside the lock: a file read must not hold up other lookups.
  std::shared_ptr<const FieldModel> made = FieldModel::create(gen, std::string(directory), year);
  std::lock_guard<std::mutex> lock(mutex_);
  Directory* dir = nullptr;
  for (Directory& d : directories_) {
    if (d.name == directory) {
      dir = &d;
      break;
    }
  }
  if (dir == nullptr) {
    directories_.push_back(Directory{std::string(directory), {}});
    dir = &directories_.back();
  }
  // Another thread may have stored the same key meanwhile: keep the first.
  return dir->models.emplace(key, std::move(made)).first->second;
}

void FieldModelCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  directories_.clear();
}

std::size_t FieldModelCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const Directory& d : directories_) n += d.models.size();
  return n;
}

}  // namespace kolve
