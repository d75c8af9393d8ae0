#pragma once
// The threads of one sweep's solves as one team that meets at barriers. A thread that waits
// pauses a few turns, then hands its processor on turn by turn, and sleeps once a wait has
// lasted some milliseconds: on a machine shared with other work a thread that spins takes
// the processor from the very thread it waits for (the one that solves the cross lines
// alone), while one that sleeps at every short wait pays a wake-up each time.

#include <atomic>
#include <chrono>
#include <thread>

namespace kivran::classic_solver {

class SweepTeam {
 public:
  explicit SweepTeam(int threads) : threads_(threads) {}
  int threads() const { return threads_; }

  // Returns once every thread of the team has come.
  void meet() {
    const unsigned round = round_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads_) {
      arrived_.store(0, std::memory_order_relaxed);
      round_.store(round + 1, std::memory_order_release);
      round_.notify_all();
      return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int turn = 0; round_.load(std::memory_order_acquire) == round; ++turn) {
      if (turn < kPauses) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else if (Clock::now() - start < kYields) {
        std::this_thread::yield();
      } else {
        round_.wait(round, std::memory_order_acquire);
      }
    }
  }

 private:
  static constexpr int kPauses = 64;
  static constexpr std::chrono::milliseconds kYields{5};
  const int threads_;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> round_{0};
};

}  // namespace kivran::classic_solver
