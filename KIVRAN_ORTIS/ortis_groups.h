#pragma once
// Evaluation groups of a quadtree model: the value at each of their points (a level, depth,
// speed or flow of a cell or face, seen from the point's reference level), reduced per group
// to a sum, mean, largest or smallest; the graphs that wait for a trigger watch them.

#include <cstdint>

namespace kivran::ortis {

// The bearing of a velocity clockwise from north, in degrees.
double flow_direction(double u, double w);
// Makes the hardware copies of the point tables; false when the memory is not given.
bool prepare_evaluation_groups();
// Every group's value and index from the current state into the run state.
void stage_extract_evaluation_group_data();
// The groups' values and indices from the current state into the caller's arrays; nothing
// without groups.
void pull_evaluation_group_data(double* values, std::int32_t* indices);

}  // namespace kivran::ortis
