/*
 * Runs a service's task on a separate thread while the caller waits and polls for cancellation. In
 * run, member 1 of driver_ executes the task and member 0 watches done_ under m_. threads_of keeps
 * one such set per command for the current process.
 */
#include "service_threads.h"

#include <unistd.h>

#include <chrono>
#include <map>

namespace kolve::services {

void ServiceThreads::run(const std::function<void()>& task, const std::function<bool()>& keep_going) {
  cancel_.store(false);
  {
    std::lock_guard<std::mutex> g(m_);
    done_ = false;
  }
  driver_.run([&](int member) {
    if (member == 1) {
      // Tells the caller even when the task throws.
      struct Done {
        ServiceThreads& s;
        ~Done() {
          {
            std::lock_guard<std::mutex> g(s.m_);
            s.done_ = true;
          }
          s.cv_.notify_all();
        }
      } done{*this};
      task();
      return;
    }
    std::unique_lock<std::mutex> g(m_);
    while (!done_) {
      // With nothing left to ask, wait without polling; a cancelled task must still finish, as
      // driver_.run waits for both members.
      if (!keep_going || cancel_.load()) {
        cv_.wait(g, [this] { return done_; });
        break;
      }
      if (cv_.wait_for(g, std::chrono::milliseconds(50), [this] { return done_; })) break;
      // m_ is free during the callback so that Done can set done_ if the task ends meanwhile.
      g.unlock();
      const bool go_on = keep_going();
      g.lock();
      if (!go_on) cancel_.store(true);
    }
  });
}

ThreadTeam& ServiceThreads::team(int threads) {
  if (!team_ || team_->threads() != threads) {
    team_.reset();
    team_ = std::make_unique<ThreadTeam>(threads);
  }
  return *team_;
}

namespace {
struct ThreadSets {
  std::map<const Command*, std::unique_ptr<ServiceThreads>> by_command;
  pid_t pid = 0;
};
}  // namespace

ServiceThreads& threads_of(const Command& cmd) {
  static ThreadSets t;
  if (t.pid != getpid()) {
    // Released, not destroyed: the destructor would join threads that do not exist in this child.
    for (auto& [c, set] : t.by_command) (void)set.release();
    t.by_command.clear();
    t.pid = getpid();
  }
  auto& set = t.by_command[&cmd];
  if (!set) set = std::make_unique<ServiceThreads>();
  return *set;
}

std::mutex& call_mutex() {
  static std::mutex m;
  return m;
}

ServiceThreads*& current_service_threads() {
  static thread_local ServiceThreads* current = nullptr;
  return current;
}

}  // namespace kolve::services
