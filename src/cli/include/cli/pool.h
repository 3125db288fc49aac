// Item-by-item parallel evaluation on the thread team (see thread_team.h):
// the caller then writes the results in item order, so the output never
// depends on the number of threads.
#pragma once

#include <cstddef>
#include <functional>

#include "cli/thread_team.h"

namespace kolve::cli {

class WorkerPool {
 public:
  // threads: the number of threads that work on a block, the calling
  // thread included (1 runs everything on the caller).
  explicit WorkerPool(int threads) : team_(threads) {}

  // Calls job(i) for i = 0 .. n-1, in contiguous ranges spread over the
  // threads; returns when every call has returned.  The same threads serve
  // every block, so the per-thread state of the library (its shared blocks,
  // the prepared coefficient years) is reused from block to block.
  void run(std::size_t n, const std::function<void(std::size_t)>& job) {
    team_.for_ranges(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) job(i);
    });
  }

  int threads() const { return team_.threads(); }
  ThreadTeam& team() { return team_; }

 private:
  ThreadTeam team_;
};

}  // namespace kolve::cli
