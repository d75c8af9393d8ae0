#pragma once
// The water each SX cell of a solver library is owed by the 1D network. The network steps
// after the library, over the interval the library has just run, and books what its nodes
// take from or give to their SX cells at every step; the library takes one flow per cell for
// the whole next exchange, whose length it settles itself. A cell is pushed what it is owed
// over the exchange's expected length (the last exchange's, at least the network's step: an
// exchange cut short at an output is no measure of the next), and what it was given over the
// length it ran is taken off, so that the two sides book the same water whatever the
// library's steps and however many steps the network took.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kivran::grid_solver_coupling {

struct SxLedger {
  std::vector<double> owed, pushed;  // m3; m3/s per cell
  double pushed_at = 0;              // s, the library's time of the last push
  double last_ran = 0;               // s, the length of the last exchange

  // The network's flows to the cells (m3/s, positive into the 2D cell) over a step of dt (s).
  template <class Flow>
  void book(std::size_t n, Flow&& flow, double dt) {
    size(n);
    for (std::size_t k = 0; k < n; ++k) owed[k] += flow(k) * dt;
  }
  // Cell k's flow for an exchange starting at `now`, the network's step being `step` (s).
  double push(std::size_t k, double step, double now) {
    size(k + 1);
    pushed_at = now;
    const double expected = std::max(last_ran, step);
    pushed[k] = expected > 0 ? owed[k] / expected : 0.0;
    return pushed[k];
  }
  // What the cells were given from the push to `now`.
  void settle(double now) {
    const double ran = std::max(now - pushed_at, 0.0);
    for (std::size_t k = 0; k < pushed.size(); ++k) owed[k] -= pushed[k] * ran;
    std::fill(pushed.begin(), pushed.end(), 0.0);
    pushed_at = now;
    last_ran = ran;
  }
  void size(std::size_t n) {
    if (owed.size() < n) owed.resize(n, 0.0);
    if (pushed.size() < n) pushed.resize(n, 0.0);
  }
};

}  // namespace kivran::grid_solver_coupling
