// The main field model as an immutable value, and the cache of such values.
#include "mainfield/model.h"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "mainfield/detail/core.h"
#include "mainfield/detail/state.h"

namespace kolve {

FieldModel::FieldModel(Generation gen, std::string directory, float year,
                       detail::CoefficientFileMemo* files)
    : generation_(gen), directory_(std::move(directory)), year_(year) {
  // The preparation of initize + feldcof on a set of our own.  The year
  // check comes first, as in feldcof; no channel is given for the getshc
  // error line, the exception carries its text.
  detail::check_field_year(gen, year);
  extrapolated_ = detail::after_secular_variation(gen, year);
  auto set = std::make_unique<PreparedField>();
  auto rates = std::make_unique<struct model>();
  detail::set_constants(set->igrf1, gen);
  ShcReadFailure failure;
  dimo_ = detail::prepare_coefficients(gen, directory_, year, set->igrf1, set->model, set->dipol,
                                       failure, nullptr, rates.get(), files);
  degree_ = set->model.nmax;
  set_ = std::move(set);
  rates_ = std::move(rates);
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

FieldChange FieldModel::change(float lat, float lon, float height) const {
  return change(lat, lon, height, field(lat, lon, height));
}

FieldChange FieldModel::change(float lat, float lon, float height,
                               const FieldComponents& b) const {
  // The synthesis is linear in the coefficients: the same synthesis of the
  // coefficients' rates is the rate of the components (its "strength" is
  // not a rate and is not used).
  igrf2 w;
  FieldChange r;
  float unused = 0.0f;
  detail::field_at_geodetic(set_->igrf1, *rates_, w, lat, lon, height, r.north, r.east, r.down,
                            unused);
  const float h2 = b.north * b.north + b.east * b.east;
  const float h = std::sqrt(h2);
  const float f2 = h2 + b.down * b.down;
  const float along_h = b.north * r.north + b.east * r.east;
  // Where the horizontal field vanishes its strength changes as fast as its
  // vector does (the one-sided derivative of |H|).
  r.horizontal = h > 0.0f ? along_h / h : std::sqrt(r.north * r.north + r.east * r.east);
  r.total = (along_h + b.down * r.down) / std::sqrt(f2);
  const float umr = set_->igrf1.umr;
  r.dec = h < kVanishingHorizontal ? std::numeric_limits<float>::quiet_NaN()
                                   : ((b.north * r.east - b.east * r.north) / h2) / umr;
  r.inc = ((h * r.down - b.down * r.horizontal) / f2) / umr;
  return r;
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

// One model with its key.  Immutable once published; next links the entries
// of one bucket, newest first.
struct FieldModelCache::Entry {
  Generation gen;
  std::uint32_t year_bits;
  std::string directory;
  std::shared_ptr<const FieldModel> model;
  const Entry* next;
};

namespace {
std::size_t bucket_of(Generation gen, std::uint32_t year_bits, std::size_t buckets) {
  // Years of one run differ in their low mantissa bits, and a run of
  // distinct dates in their middle ones: mixed by a multiplication whose
  // high bits pick the bucket (buckets is a power of two).
  const std::uint64_t h = (static_cast<std::uint64_t>(year_bits) << 8 | static_cast<std::uint64_t>(gen)) *
                          0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(h >> 40) & (buckets - 1);
}
}  // namespace

FieldModelCache::Table::Table(std::size_t n)
    : buckets(n), heads(new std::atomic<const Entry*>[n]) {
  for (std::size_t b = 0; b < n; ++b) heads[b].store(nullptr, std::memory_order_relaxed);
}

FieldModelCache::FieldModelCache() : files_(std::make_unique<detail::CoefficientFileMemo>()) {
  tables_.push_back(std::make_unique<Table>(kFirstBuckets));
  table_.store(tables_.back().get(), std::memory_order_release);
}

FieldModelCache::~FieldModelCache() = default;

const FieldModelCache::Entry* FieldModelCache::lookup(const Table& t, Generation gen,
                                                      std::string_view directory,
                                                      std::uint32_t year_bits) {
  // The acquire load pairs with the release store of an insertion: the
  // entry and its model are complete when seen.
  const std::size_t b = bucket_of(gen, year_bits, t.buckets);
  for (const Entry* e = t.heads[b].load(std::memory_order_acquire); e != nullptr; e = e->next) {
    if (e->year_bits == year_bits && e->gen == gen && e->directory == directory) return e;
  }
  return nullptr;
}

void FieldModelCache::link(Table& t, std::unique_ptr<Entry> e) {
  const std::size_t b = bucket_of(e->gen, e->year_bits, t.buckets);
  e->next = t.heads[b].load(std::memory_order_relaxed);
  t.heads[b].store(e.get(), std::memory_order_release);
  entries_.push_back(std::move(e));
}

const FieldModelCache::Entry& FieldModelCache::find_entry(Generation gen, std::string_view directory,
                                                          float year) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(year);
  if (const Entry* e = lookup(*table_.load(std::memory_order_acquire), gen, directory, bits))
    return *e;
  // Built outside the lock: a file read must not hold up other threads.
  std::shared_ptr<const FieldModel> made(
      new FieldModel(gen, std::string(directory), year, files_.get()));
  std::lock_guard<std::mutex> lock(mutex_);
  Table* t = tables_.back().get();  // the current table (made under the lock)
  // Another thread may have stored the same key meanwhile: keep the first.
  if (const Entry* e = lookup(*t, gen, directory, bits)) return *e;
  if (live_ + 1 > 2 * t->buckets) {
    // The entries reachable now, linked again into a larger table; the old
    // table and its entries stay for the lookups still walking them.
    auto bigger = std::make_unique<Table>(4 * t->buckets);
    for (std::size_t b = 0; b < t->buckets; ++b)
      for (const Entry* e = t->heads[b].load(std::memory_order_relaxed); e != nullptr; e = e->next)
        link(*bigger, std::make_unique<Entry>(Entry{e->gen, e->year_bits, e->directory, e->model, nullptr}));
    tables_.push_back(std::move(bigger));
    t = tables_.back().get();
    table_.store(t, std::memory_order_release);
  }
  link(*t, std::make_unique<Entry>(Entry{gen, bits, std::string(directory), std::move(made), nullptr}));
  ++live_;
  return *entries_.back();
}

const FieldModel& FieldModelCache::find(Generation gen, std::string_view directory, float year) {
  return *find_entry(gen, directory, year).model;
}

std::shared_ptr<const FieldModel> FieldModelCache::get(Generation gen,
                                                       std::string_view directory, float year) {
  return find_entry(gen, directory, year).model;
}

void FieldModelCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The entries stay allocated (a lookup may be walking them, and their
  // models may be in use); they are only unlinked.
  Table& t = *tables_.back();
  for (std::size_t b = 0; b < t.buckets; ++b) t.heads[b].store(nullptr, std::memory_order_release);
  live_ = 0;
  files_->clear();
}

std::size_t FieldModelCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

}  // namespace kolve
