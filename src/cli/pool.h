// A fixed set of worker threads that evaluate the items of a block in any
// order; the caller then writes the results in item order, so the output
// never depends on the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kolve::cli {

class WorkerPool {
 public:
  // threads: the number of threads that work on a block, the calling
  // thread included (1 runs everything on the caller).
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls job(i) for i = 0 .. n-1, spread over the threads; returns when
  // every call has returned.  The same thread may serve many items, so the
  // per-thread state of the library (its shared blocks, the prepared
  // coefficient year) is reused from block to block.
  void run(std::size_t n, const std::function<void(std::size_t)>& job);

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  void work_loop();
  void drain();

  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable start_cv_, done_cv_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t n_ = 0;
  std::atomic<std::size_t> next_{0};
  unsigned long generation_ = 0;
  int busy_ = 0;
  bool stop_ = false;
};

}  // namespace kolve::cli
