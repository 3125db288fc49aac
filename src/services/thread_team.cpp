/*
 * Keeps helper threads alive between jobs and shares work between them and the calling thread. run
 * publishes a job under m_ by raising generation_, works as member 0, then waits until busy_ is
 * zero; helper_loop wakes on the new generation, runs the job and counts itself down. for_ranges
 * builds on run, its members drawing ranges from a shared counter.
 */
#include "services/thread_team.h"

#include <atomic>
#include <memory>

namespace kolve::services {

ThreadTeam::ThreadTeam(int threads) {
  for (int k = 1; k < threads; ++k) helpers_.emplace_back([this, k] { helper_loop(k); });
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> lk(m_);
    stop_ = true;
  }
  start_cv_.notify_all();
  for (auto& t : helpers_) t.join();
}

void ThreadTeam::helper_loop(int member) {
  unsigned long seen = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock<std::mutex> lk(m_);
      // Comparing with seen ignores spurious wakeups and keeps a helper from running one job
      // twice.
      start_cv_.wait(lk, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
    }
    std::exception_ptr e;
    try {
      (*job)(member);
    } catch (...) {
      e = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lk(m_);
      if (e && !error_) error_ = e;
      --busy_;
    }
    done_cv_.notify_one();
  }
}

void ThreadTeam::run(const std::function<void(int)>& job) {
  if (helpers_.empty()) {
    job(0);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(m_);
    // Only a pointer is kept; job stays valid because run does not return before the helpers are
    // done.
    job_ = &job;
    busy_ = static_cast<int>(helpers_.size());
    error_ = nullptr;
    ++generation_;
  }
  start_cv_.notify_all();
  std::exception_ptr mine;
  try {
    job(0);
  } catch (...) {
    mine = std::current_exception();
  }
  std::exception_ptr theirs;
  {
    std::unique_lock<std::mutex> lk(m_);
    done_cv_.wait(lk, [&] { return busy_ == 0; });
    theirs = error_;
    error_ = nullptr;
    job_ = nullptr;
  }
  if (mine) std::rethrow_exception(mine);
  if (theirs) std::rethrow_exception(theirs);
}

void ThreadTeam::for_ranges(std::size_t n,
                            const std::function<void(std::size_t, std::size_t)>& body,
                            std::size_t grain) {
  if (n == 0) return;
  const auto members = static_cast<std::size_t>(threads());
  if (members == 1) {
    body(0, n);
    return;
  }
  // About eight ranges per member: n = 1000 with 4 members gives 1000 / 32 = 31, while n = 20
  // gives 0, raised to 1 below.
  if (grain == 0) grain = n / (8 * members);
  if (grain < 1) grain = 1;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  run([&](int) {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t b = next.fetch_add(grain, std::memory_order_relaxed);
      if (b >= n) return;
      // Testing n - b first keeps b + grain from overflowing; with n = 1000 and grain 31 the last
      // range is 992 to 1000.
      const std::size_t e = n - b < grain ? n : b + grain;
      try {
        body(b, e);
      } catch (...) {
        // The other members stop taking ranges; run rethrows.
        failed.store(true, std::memory_order_relaxed);
        throw;
      }
    }
  });
}

}  // namespace kolve::services
