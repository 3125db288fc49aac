// The parallel engine of the kolve program and of the Python package: a
// fixed team of threads that stays alive between calls, so that a call
// starts no thread, and the per-thread caches that never change a result
// (the map series' kept values, the low-latitude tables of the CGM
// coordinates) are built once per thread and reused by every later call.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

namespace kolve::services {

class ThreadTeam {
 public:
  // threads: the members of the team, the calling thread included (1 runs
  // everything on the caller and starts no thread).  The helper threads are
  // started here and live until the team is destroyed.
  explicit ThreadTeam(int threads);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }

  // Calls job(member) once for every member 0 .. threads()-1 at the same
  // time, member 0 on the calling thread and member k on the team's k-th
  // helper thread (always the same thread for the same k); returns when all
  // calls have returned.  An exception of any call is rethrown here (the
  // first one) after all have returned.  One call at a time: run and
  // for_ranges must not be called from inside a job.
  void run(const std::function<void(int member)>& job);

  // Calls body(begin, end) for contiguous ranges that together cover
  // [0, n) exactly once, spread over the members: each member takes the next
  // range of `grain` items from a shared counter, so items stay in memory
  // order per call and slow items still spread over all threads.
  // grain 0: about eight ranges per member (at least one item each).
  void for_ranges(std::size_t n, const std::function<void(std::size_t begin, std::size_t end)>& body,
                  std::size_t grain = 0);

 private:
  void helper_loop(int member);

  std::vector<std::thread> helpers_;
  std::mutex m_;
  std::condition_variable start_cv_, done_cv_;
  const std::function<void(int)>* job_ = nullptr;
  unsigned long generation_ = 0;
  int busy_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace kolve::services
