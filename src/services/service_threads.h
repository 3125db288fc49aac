// The threads each service runs on in the array evaluation, kept apart
// from those of every other service.
//
// Why: the library still keeps state per thread between calls (thread_local
// shared blocks, the year of the dipole set-up that geomag keeps and that
// the dipole service replaces through recalc, ...), and what one service
// leaves there would change another's results.  The program runs one
// service per process; here every service gets threads of its own that
// never run another, and the calls are serialised, as if each service had a
// process of its own.
//
// This whole file goes once the kernels evaluate immutable model values
// instead of the library's per-thread state: then any thread can serve any
// service and the array evaluation can run on one shared ThreadTeam.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/command.h"
#include "services/thread_team.h"

namespace kolve::services {

// What a service's previous call set up, so that a call with another
// directory or other text options (which may choose other coefficient
// sets) starts from freshly prepared field models.
struct LastSetup {
  std::string data_dir;
  std::vector<std::string> text;
  bool any = false;
};

class ServiceThreads {
 public:
  ServiceThreads() : driver_(2) {}
  ServiceThreads(const ServiceThreads&) = delete;
  ServiceThreads& operator=(const ServiceThreads&) = delete;

  // Runs task on this service's driver thread (always the same thread, never
  // the caller's) and returns when it is done, rethrowing its exception.
  // While it runs the caller asks keep_going (when given) every 50 ms; once
  // that says no, stop_requested() turns true for the rest of the task.
  void run(const std::function<void()>& task, const std::function<bool()>& keep_going);

  bool stop_requested() const { return cancel_.load(std::memory_order_relaxed); }

  // The team of `threads` threads that spreads the points, the driver as its
  // member 0; made anew when the count changes.  Only on the driver thread.
  ThreadTeam& team(int threads);

  // The set-up of the previous call (only on the driver thread).
  LastSetup last;

 private:
  ThreadTeam driver_;  // member 0: the caller; member 1: the driver thread
  std::unique_ptr<ThreadTeam> team_;
  std::atomic<bool> cancel_{false};
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

// The threads of cmd, made on first use.  A child process made by fork has
// none of its parent's threads: their sets are abandoned there and new ones
// made.  Call with call_mutex() held.
ServiceThreads& threads_of(const Command& cmd);

// Serialises the calls of the array evaluation: the services' preparation
// and the coefficient directory are process-wide.
std::mutex& call_mutex();

// The threads of the call running on this thread (set by the task on the
// driver thread; nullptr elsewhere, also on the point team's other members).
ServiceThreads*& current_service_threads();

}  // namespace kolve::services
