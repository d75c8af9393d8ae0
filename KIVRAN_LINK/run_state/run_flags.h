#pragma once
// What the end of set-up settles for the solver couplings.

namespace kivran::run_state {

// Whether the 1D network is active for the solver couplings (set at the end of set-up).
bool& one_d_active();

}  // namespace kivran::run_state
