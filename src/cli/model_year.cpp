#include "model_year.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/command.h"
#include "cli/numbers.h"
#include "mainfield/field_model.h"
#include "mainfield/prepared_set.h"
#include "records/generation.h"

namespace kolve::cli {

namespace {
constexpr float kFirst = 1945.0f, kLast = 2020.0f, kMargin = 10.0f;

// A saved preparation and its year.  Putting the saved copy back gives
// exactly the state a fresh preparation for that year would give.
struct PreparedSet {
  std::uint32_t year_bits = 0;
  Generation generation = Generation::legacy;  // the thread's choice when prepared
  PreparedFieldSet set;
};

// The sets this thread has prepared, so that a batch whose points come in
// any order of years reads the coefficient files once per year and thread.
// The store grows with the distinct years met (each set is about 1 kB); a
// batch with more distinct years than kKeptSets starts it over.
constexpr std::size_t kKeptSets = 256;
struct Store {
  std::vector<PreparedSet> sets;
  std::size_t count = 0;           // sets[0 .. count-1] are in use
  bool current_valid = false;      // the blocks hold sets[current]
  std::size_t current = 0;
  unsigned long forgets = 0;       // the value of g_forgets the sets belong to
};
thread_local Store tl_store;
// Counts the calls of forget_prepared_field_models; a store made before the
// last one is emptied before use.
std::atomic<unsigned long> g_forgets{0};

// Years compare by their bits: -0.0 and 0.0 are not years of the model, and
// two floats with the same bits give the same preparation.
std::uint32_t bits_of(float year) { return std::bit_cast<std::uint32_t>(year); }
}  // namespace

void use_field_model_year(float year, Emitter& em) {
  if (!(year >= kFirst - kMargin && year <= kLast + kMargin))
    throw PointError("year " + format_real(year) +
                     " is outside 1935 to 2030: the field-model files cover 1945 to 2020");
  if (year < kFirst || year > kLast)
    em.warn("year " + format_real(year) +
            " is outside 1945 to 2020 of the field-model files: the coefficients are extrapolated");
  Store& s = tl_store;
  if (const unsigned long f = g_forgets.load(std::memory_order_acquire); s.forgets != f) {
    s.count = 0;
    s.current_valid = false;
    s.forgets = f;
  }
  const std::uint32_t key = bits_of(year);
  const Generation gen = generation();
  if (s.current_valid && s.sets[s.current].year_bits == key &&
      s.sets[s.current].generation == gen)
    return;
  for (std::size_t k = 0; k < s.count; ++k) {
    if (s.sets[k].year_bits != key || s.sets[k].generation != gen) continue;
    restore_prepared_field_set(s.sets[k].set);
    s.current = k;
    s.current_valid = true;
    return;
  }
  s.current_valid = false;
  initize();
  float dimo = 0.0f;
  feldcof(year, dimo);  // throws InputError when a file cannot be read
  if (s.count == kKeptSets) s.count = 0;
  if (s.count == s.sets.size()) s.sets.emplace_back();
  PreparedSet& p = s.sets[s.count];
  p.year_bits = key;
  p.generation = gen;
  save_prepared_field_set(p.set);
  s.current = s.count++;
  s.current_valid = true;
}

void forget_field_model_year() { tl_store.current_valid = false; }

void forget_prepared_field_models() { g_forgets.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace kolve::cli
