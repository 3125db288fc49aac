#include "table_values.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kolve::services {

namespace {

// The years every generation's program checks let through lie well inside
// this span; each has a slot per generation that is read without a lock
// once set.  Other years (none in practice) go to a map.
constexpr int kFirstSlotYear = 1800;
constexpr int kSlotYears = 300;
constexpr int kGenerations = 2;

struct Models {
  std::mutex lock;
  std::array<std::atomic<const CgmModel*>, kSlotYears * kGenerations> slots{};
  std::map<std::pair<int, int>, std::unique_ptr<const CgmModel>> built;  // owns every model
};

Models& models() {
  static Models m;
  return m;
}

}  // namespace

const CgmModel& table_model(Generation g, int year) {
  Models& m = models();
  const int gi = g == Generation::legacy ? 0 : 1;
  const bool slotted = year >= kFirstSlotYear && year < kFirstSlotYear + kSlotYears;
  std::atomic<const CgmModel*>* slot =
      slotted ? &m.slots[static_cast<std::size_t>(gi * kSlotYears + (year - kFirstSlotYear))]
              : nullptr;
  if (slot != nullptr) {
    if (const CgmModel* p = slot->load(std::memory_order_acquire)) return *p;
  }
  std::lock_guard<std::mutex> guard(m.lock);
  auto& owned = m.built[{gi, year}];
  if (!owned) owned = std::make_unique<const CgmModel>(g, year);
  if (slot != nullptr) slot->store(owned.get(), std::memory_order_release);
  return *owned;
}

}  // namespace kolve::services
