#include "pool.h"

namespace kolve::cli {

namespace {
// Items taken at a time: enough to keep the atomic counter cold, few enough
// to balance slow points (a long field-line trace) over the threads.
constexpr std::size_t kChunk = 16;
}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int k = 1; k < threads; ++k) workers_.emplace_back([this] { work_loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lk(m_);
    stop_ = true;
  }
  start_cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkerPool::drain() {
  // Small blocks are handed out an item or two at a time, so that a few
  // slow points still spread over all threads.
  const std::size_t per_thread = n_ / (32 * (workers_.size() + 1));
  const std::size_t chunk = per_thread < 1 ? 1 : (per_thread > kChunk ? kChunk : per_thread);
  for (;;) {
    const std::size_t i0 = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (i0 >= n_) return;
    const std::size_t i1 = i0 + chunk < n_ ? i0 + chunk : n_;
    for (std::size_t i = i0; i < i1; ++i) (*job_)(i);
  }
}

void WorkerPool::work_loop() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(m_);
      start_cv_.wait(lk, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    drain();
    {
      std::lock_guard<std::mutex> lk(m_);
      --busy_;
    }
    done_cv_.notify_one();
  }
}

void WorkerPool::run(std::size_t n, const std::function<void(std::size_t)>& job) {
  if (n == 0) return;
  if (workers_.empty()) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(m_);
    job_ = &job;
    n_ = n;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  start_cv_.notify_all();
  drain();
  std::unique_lock<std::mutex> lk(m_);
  done_cv_.wait(lk, [&] { return busy_ == 0; });
}

}  // namespace kolve::cli
