#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace palomir {

// Runs body(0) ... body(count - 1), each exactly once, and returns when all have run.
// `threads` is the most threads that take part (0: every hardware thread). The calling
// thread takes iterations too, from the same shared counter as the helpers it borrows from
// the global pool, so the loop completes even when every pool worker is busy, and it may be
// called from a pool task. The first exception thrown by a body is rethrown here once every
// helper has stopped; iterations not yet started are then skipped.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads = 0);

namespace detail {
struct Team;
}

// Holds up to `threads` threads (0: every hardware thread; the creating thread counts as
// one) together for the parallelFor calls the creating thread makes while it lives, for
// work that runs several short loops one after the other. Borrowing helpers from the pool
// for each loop costs a wake-up per helper, and on a virtual machine a woken thread can
// wait milliseconds for its processor: in a loop of a few milliseconds that is most of it.
// A team's helpers are borrowed once; between its loops they wait awake for a while, then
// asleep, and each loop starts as soon as the creating thread opens it. Loops keep every
// promise of parallelFor: helpers that come late or not at all only make them slower.
// A team lives on the creating thread's stack, and teams nest; a parallelFor called from
// inside one of a team's loops runs as it would without the team.
class ParallelTeam {
public:
    explicit ParallelTeam(unsigned threads = 0);
    ~ParallelTeam();
    ParallelTeam(const ParallelTeam&) = delete;
    ParallelTeam& operator=(const ParallelTeam&) = delete;

private:
    std::shared_ptr<detail::Team> team_;
    ParallelTeam* outer_;
    friend void parallelFor(std::size_t, const std::function<void(std::size_t)>&, unsigned);
};

}  // namespace palomir
