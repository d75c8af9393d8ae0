#pragma once
// The depth-discharge curves of pit inlet databases: counted in stage 1 to size their
// arrays, stored and checked in the network set-up with their flow area, entry width and
// the coefficient that carries a curve past its last depth.

#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::network_outputs {

inline constexpr std::size_t kPitCurveNameLength = 40;
inline constexpr int kPitCurveWorkRows = 20000;  // rows of one curve as the database hands it over

struct PitInletCurve {
  std::string name;
  std::int32_t point_count = 0;
  std::vector<double> depth, discharge;
  std::vector<real> slope, c1, c2;  // interpolation coefficients
  bool spline = false;
  double flow_area = 0.0, entry_width = 0.0;
  double extrapolation_coefficient = 0.0;
};

struct PitInletCall {
  int log_unit = 0;
  std::string database_file;  // as written; resolved against `folder`
  std::string folder;
  std::string control_file;   // names the check file's first line
  int check_unit = -1;        // opened here in storing mode when wanted; the caller closes it
  std::int32_t largest_curve = 0;  // raised in counting mode
  std::int32_t curve_count = 0;    // curves of every database so far
  bool counting = true;
  std::vector<PitInletCurve>* curves = nullptr;  // storing mode: curve i at [i-1]
};

// One database, every entry in turn. Faulty entries are all reported, then the run ends.
void read_pit_inlet_tables(PitInletCall& call);

// The curves the set-up stored, curve i at [i-1], for the run.
std::vector<PitInletCurve>& pit_inlet_curves();

// The storing reading of the set-up's pit database pass: the curves into pit_inlet_curves()
// and the look-up entries the network reader matches against.
void store_pit_inlet_tables(int log_unit, const std::string& file, int& check_unit, int& curves);

// Q / (a sqrt(2g (d - a))) at the last row, a just below 0.4 d.
double pit_extrapolation_coefficient(double last_depth, double last_discharge, double g);

}  // namespace kivran::network_outputs
