// kolve cgm --fast: CGM coordinates of a point and its conjugate point
// interpolated from tables of the exact coordinates-only trace.
#include "cgm_fast.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "cgmtables/table_cache.h"
#include "services/errors.h"
#include "table_values.h"

namespace kolve::services {

namespace {

cgmtables::TableGrid run_grid() {
  const char* spec = std::getenv("KOLVE_CGM_TABLE_GRID");
  if (spec == nullptr || *spec == '\0') return cgmtables::TableGrid::standard();
  cgmtables::TableGrid g;
  std::stringstream ss(spec);
  std::string part;
  std::vector<double> v;
  while (std::getline(ss, part, ',')) v.push_back(std::strtod(part.c_str(), nullptr));
  if (v.size() < 3) throw FatalError("KOLVE_CGM_TABLE_GRID: lat_step,lon_step,heights...");
  g.lat_step = v[0];
  g.lon_step = v[1];
  for (std::size_t k = 2; k < v.size(); ++k) g.heights.push_back(float(v[k]));
  return g;
}

// The tables had in this process, kept for its life (46 MB per generation
// and year on the standard grid): later runs with the same directory and
// grid, the Python package's calls above all, skip the load.
struct Loaded {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const cgmtables::CgmTables>> tables;
};
Loaded& loaded() {
  static Loaded l;
  return l;
}

std::string process_key(const std::string& dir, const cgmtables::TableGrid& grid,
                        const CgmModel& model) {
  return dir + '\n' + cgmtables::table_file_name(model, grid);
}

struct FastCgm : Prepared {
  std::string dir;
  cgmtables::TableGrid grid;
  int threads = 1;
  // The front end's progress of a build (Invocation::task_progress).
  std::function<void(const std::string&, std::size_t, std::size_t)> progress;
  mutable std::mutex lock;
  mutable std::map<std::pair<int, int>, std::shared_ptr<const cgmtables::CgmTables>> tables;
  mutable std::atomic<bool> said_height{false};
  // The tables of model, had once for the run; the warnings of loading or
  // building them go to warnings.
  const cgmtables::CgmTables& of(const CgmModel& model, std::vector<std::string>& warnings) const {
    std::lock_guard<std::mutex> g(lock);
    auto& slot = tables[{int(model.generation()), model.year()}];
    if (!slot) {
      Loaded& l = loaded();
      std::lock_guard<std::mutex> gl(l.lock);
      auto& kept = l.tables[process_key(dir, grid, model)];
      if (!kept) {
        cgmtables::BuildProgress told;
        if (progress) {
          const std::string what = "building the CGM tables of " +
                                   std::string(generation_name(model.generation())) + " " +
                                   std::to_string(model.year());
          told = [this, what](std::size_t done, std::size_t total) { progress(what, done, total); };
        }
        cgmtables::CachedTables c = cgmtables::load_or_build(model, grid, dir, threads, told);
        for (const std::string& w : c.warnings) warnings.push_back(w);
        kept = std::make_shared<const cgmtables::CgmTables>(std::move(c.tables));
      }
      slot = kept;
    }
    return *slot;
  }

  // The tables last handed out, for of_point's path without the lock: one
  // record per generation and year, made under the lock, owned by the run
  // and never changed, published through last_.
  struct Recent {
    int generation, year;
    const cgmtables::CgmTables* tables;
  };
  mutable std::map<std::pair<int, int>, std::unique_ptr<const Recent>> recent_;  // under lock
  mutable std::atomic<const Recent*> last_{nullptr};

  // The tables of a point's model: those last handed out when they are of
  // its generation and year (no lock: every worker taking one lock per
  // point queues on it), else of() above.
  const cgmtables::CgmTables& of_point(const CgmModel& model,
                                       std::vector<std::string>& warnings) const {
    const int g = int(model.generation());
    const Recent* r = last_.load(std::memory_order_acquire);
    if (r != nullptr && r->generation == g && r->year == model.year()) return *r->tables;
    const cgmtables::CgmTables& t = of(model, warnings);
    std::lock_guard<std::mutex> lk(lock);
    auto& rec = recent_[{g, model.year()}];
    if (!rec) rec = std::make_unique<const Recent>(Recent{g, model.year(), &t});
    last_.store(rec.get(), std::memory_order_release);
    return t;
  }
};

}  // namespace

std::shared_ptr<const Prepared> prepare_fast_cgm(const Invocation& inv, int o_fast, int o_cache,
                                                 int o_year, int o_build_tables) {
  const bool build_only = inv.has(o_build_tables);
  if (!inv.has(o_fast) && !build_only) return nullptr;
  if (build_only && !inv.base.v[std::size_t(o_year)].set)
    throw UsageError("--build-tables needs --year (the tables are per calendar year)");
  auto p = std::make_shared<FastCgm>();
  p->dir = cgmtables::cache_directory(inv.has(o_cache) ? inv.text_of(o_cache) : std::string());
  p->grid = run_grid();
  p->progress = inv.task_progress;
  // The build runs on every core whatever --threads says: it is the run's
  // one-off cost, and the points wait for it.
  p->threads = int(std::max(1u, std::thread::hardware_concurrency()));
  const Value& y = inv.base.v[std::size_t(o_year)];
  if (y.set) {
    // The year of the command line: the tables now (a clamped year is the
    // kernel's to report, per point, as on the exact path).
    const CgmModel model(inv.generation, y.i);
    p->of(model, p->warnings);
  }
  return p;
}

std::string fast_cgm_table_file(Generation g, int year, const std::string& cache,
                                std::vector<std::string>& warnings) {
  FastCgm f;
  f.dir = cgmtables::cache_directory(cache);
  f.grid = run_grid();
  f.threads = int(std::max(1u, std::thread::hardware_concurrency()));
  const CgmModel& model = table_model(g, year);
  return cgmtables::table_file_bytes(model, f.grid, f.of(model, warnings));
}

void receive_fast_cgm_tables(Generation g, int year, const std::string& cache,
                             const std::string& content) {
  const cgmtables::TableGrid grid = run_grid();
  const CgmModel& model = table_model(g, year);
  const std::string key = process_key(cgmtables::cache_directory(cache), grid, model);
  Loaded& l = loaded();
  {
    std::lock_guard<std::mutex> gl(l.lock);
    const auto had = l.tables.find(key);
    if (had != l.tables.end() && had->second) return;
  }
  // Checked outside the lock (a checksum over all of it): runs of other
  // tables go on meanwhile.
  auto t = std::make_shared<const cgmtables::CgmTables>(
      cgmtables::tables_of_file_bytes(model, grid, content));
  std::lock_guard<std::mutex> gl(l.lock);
  auto& kept = l.tables[key];
  if (!kept) kept = std::move(t);
}

void fast_coordinates(const Prepared& prepared, const CgmModel& model, int icor, float hi,
                      Array2<float, 11, 4>& dat, LowLatitudeCache* low, Emitter& em,
                      float mirror) {
  const FastCgm& f = static_cast<const FastCgm&>(prepared);
  std::vector<std::string> loading;
  const cgmtables::Source s = f.of_point(model, loading).coordinates(model, icor, hi, dat, low,
                                                                        cgmtables::Needs{mirror});
  for (std::string& w : loading) em.warn(std::move(w));
  if (s == cgmtables::Source::exact_height && !f.said_height.exchange(true)) {
    em.warn("heights outside the CGM tables' " + std::to_string(int(f.grid.heights.front())) +
            " to " + std::to_string(int(f.grid.heights.back())) + " km are traced exactly (slower)");
  }
}

}  // namespace kolve::services
