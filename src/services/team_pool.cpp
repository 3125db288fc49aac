#include "team_pool.h"

#include <unistd.h>

#include <mutex>
#include <vector>

namespace kolve::services {

namespace {

struct Pool {
  std::mutex m;
  std::vector<std::unique_ptr<ThreadTeam>> idle;  // least recently returned first
  pid_t pid = 0;

  // A child process made by fork has none of its parent's helper threads:
  // their teams are abandoned there (joining them would wait forever), and
  // new ones made.  Called with m held.
  void adopt_process() {
    const pid_t now = getpid();
    if (pid == now) return;
    for (auto& t : idle) (void)t.release();
    idle.clear();
    pid = now;
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

TeamLease::TeamLease(int members) {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> g(p.m);
    p.adopt_process();
    for (auto it = p.idle.end(); it != p.idle.begin();) {
      --it;
      if ((*it)->threads() == members) {
        team_ = std::move(*it);
        p.idle.erase(it);
        return;
      }
    }
  }
  team_ = std::make_unique<ThreadTeam>(members);
}

TeamLease::~TeamLease() {
  Pool& p = pool();
  std::unique_ptr<ThreadTeam> surplus;
  {
    std::lock_guard<std::mutex> g(p.m);
    p.adopt_process();
    p.idle.push_back(std::move(team_));
    if (p.idle.size() > static_cast<std::size_t>(kIdleTeams)) {
      surplus = std::move(p.idle.front());
      p.idle.erase(p.idle.begin());
    }
  }
  // Its threads are joined here, outside the lock.
  surplus.reset();
}

}  // namespace kolve::services
