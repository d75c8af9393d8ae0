#pragma once
// Variable Z shapes: trigger locations read from the layer's points, and the timing and
// trigger attributes that every element of an object carries.

#include <string>

namespace kivran::elevation {

struct ReaderCall;

inline constexpr int kMaxTriggerLocations = 1000;

// A point of a variable Z layer naming TRIGGER: its location (a 1D node, a quadtree cell or
// the grid cell holding it).
void add_trigger_location(ReaderCall& rc, const std::string& name, const std::string& options, double x, double y);

// The attributes of a variable Z object as read; the restore pair only when the layer has
// them.
struct VariableZAttributes {
  std::string trigger1, trigger2;
  double trigger_value = 0, period = 0;
  bool has_restore = false;
  double restore_interval = 0, restore_period = 0;
};

// The attribute stage: checks, trigger codes, options, merge and line class.
void variable_z_attributes(ReaderCall& rc, const VariableZAttributes& a, bool line);

// The trigger check after a part's vertices are read (rc.x, rc.y hold them).
void variable_z_trigger_check(ReaderCall& rc);

}  // namespace kivran::elevation
