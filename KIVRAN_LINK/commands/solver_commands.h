#pragma once
// Services of the solution-scheme, grid-solver and module command families that the
// interpreter calls outside the command chain.

#include <string>
#include <string_view>
#include <vector>

namespace kivran::commands {

// Checks the solver choice against the settings that the chosen solver cannot run with,
// once every line has been read: a line may choose the solver before or after the setting
// it conflicts with. Ends the run with the numbered error of the first conflict.
void check_solver_combination();


}  // namespace kivran::commands
