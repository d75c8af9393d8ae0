/*
 * Puts the link steps in order around the row solution: part_c first, then either masked_copy or
 * part_f and part_d, and afterwards part_g and part_e, with the state flags choosing which of them
 * run.
 */
#include "geometry_control/links_2d2d.h"

#include "geometry_control/classic_wet_dry.h"

namespace kivran::geometry_control {

namespace {
void run(const std::function<void()>& step) {
  if (step) step();
}
}  // namespace

void link_steps_before_rows(const LinkSweepState& state, const LinkSweepSteps& steps) {
  if (state.has_link_elements) run(steps.part_c);
  if (!state.takes_part_in_links) return;
  if (state.link_copy_switch) {
    run(steps.masked_copy);
    return;
  }
  run(steps.part_f);
  s4c_noop();
  run(steps.part_d);
}

void link_steps_after_rows(const LinkSweepState& state, const LinkSweepSteps& steps) {
  if (!state.has_link_elements) return;
  run(steps.part_g);
  run(steps.part_e);
}

}  // namespace kivran::geometry_control
