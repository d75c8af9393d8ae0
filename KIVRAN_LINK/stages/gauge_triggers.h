#pragma once
// The gauges that the geometry's object layers record ("Record Gauge Data"): each a level
// trigger on its cell, armed at run start, fired once in the first step in which the water
// there stands above its level, when it keeps the time, the mean level along each of its
// domain's gauge-level plot-output lines and the level of each reporting point and the flow
// of each reporting line of that moment; at the end of the run every gauge is written to
// the gauge output layer.

#include <string>

namespace kivran::stages {

// The run's gauges as the geometry recorded them; the end of the run's gauge-level switch.
void start_gauge_triggers();
// Domain d (made current) at time t (hours), at the start of a classic step.
void record_gauge_triggers(int domain, double t_hours);
// The gauge output layer (Trigger_Level, Time, Use_ZC, one column per gauge-level line, then
// one per reporting point and line).
void write_gauge_trigger_layer(const std::string& layer_name);
void reset_gauge_triggers();

}  // namespace kivran::stages
