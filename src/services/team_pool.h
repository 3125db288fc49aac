// The thread teams of the array evaluation: one pool for the whole process,
// shared by every service and every calling thread.
//
// The kernels evaluate immutable model values (field models from the shared
// cache, CgmModel values, dipole frames), so any thread may evaluate any
// service: a team is not tied to a service, only to a call while the call
// runs.  A call leases a team of the size it asks for, a concurrent call
// gets a team of its own, and a returned team waits, threads alive, for the
// next call, so that a Python call does not start threads.
#pragma once

#include <memory>

#include "services/thread_team.h"

namespace kolve::services {

class TeamLease {
 public:
  // A team of `members` members (the calling thread as member 0, so
  // members - 1 helper threads): an idle one of that size from the pool,
  // or a new one.  members >= 2.
  //   threads   safe; each lease is used by the thread that made it
  explicit TeamLease(int members);
  // Returns the team to the pool, which keeps a few idle teams and ends the
  // threads of the others.
  ~TeamLease();
  TeamLease(const TeamLease&) = delete;
  TeamLease& operator=(const TeamLease&) = delete;

  ThreadTeam& team() { return *team_; }

 private:
  std::unique_ptr<ThreadTeam> team_;
};

// The number of idle teams the pool keeps at most: the threads left alive
// between calls are those of at most this many teams.
inline constexpr int kIdleTeams = 4;

}  // namespace kolve::services
