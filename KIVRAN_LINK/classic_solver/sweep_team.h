#pragma once
// The threads of one sweep's solves as one team that meets at barriers. A thread that waits
// pauses a few turns, then hands its processor on turn by turn, and sleeps once a wait has
// lasted some milliseconds: on a machine shared with other work a thread that spins takes
// the processor from the very thread it waits for (the one that solves the cross lines
// alone), while one that sleeps at every short wait pays a wake-up each time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kivran::classic_solver {

// The cells of a domain for each thread of a team: a smaller domain takes fewer threads. A
// team meets several times a sweep, and on a busy machine a meeting waits for a thread the
// system has set aside: a small domain's sweeps would wait more than they work.
inline constexpr long kTeamCells = 65536;

// The cells for each thread of the light passes before the solves (drying and wetting, the
// line lists, the dry cells' inflows): each meeting of their threads costs a wake-up, worth
// paying only where every thread has that many cells, whatever a domain's team takes.
inline constexpr long kLightPassCells = 16384;

// The threads of a team for a domain whose sweeps compute `cells` cells, on at most `threads`:
// one for each `team_cells` cells, and at least one.
inline int team_threads_for(long cells, int threads, long team_cells = kTeamCells) {
  const long by_size = std::clamp(cells / std::max(team_cells, 1L), 1L, 1L << 20);
  return static_cast<int>(std::min<long>(by_size, std::max(threads, 1)));
}

// The first of thread t's bands of main lines in a team of n: the first thread, which has
// solved the cross lines alone while the others waited, takes fewer, so that the team ends
// together. Its weight w against the others' 1 evens (n - 1 + w) shares when the cross
// lines' passes take kCrossPassShare of the main lines' work: w = (1 - (n - 1) k) / (1 + k).
inline constexpr double kCrossPassShare = 0.1;
inline int band_share(int bands, int t, int n) {
  if (t <= 0) return 0;
  if (t >= n) return bands;
  const double k = kCrossPassShare;
  const double w = std::max(0.0, (1.0 - (n - 1) * k) / (1.0 + k));
  return static_cast<int>(static_cast<double>(bands) * (w + (t - 1)) / (w + (n - 1)));
}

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
