#pragma once
// The advection-dispersion control file (.adcf): the constituent scan of the first pass, the
// settings and database passes of each domain's set-up, the mass and stability outputs and
// the settings echo of the first transport step.

#include <string>
#include <vector>

namespace kivran::ad {

// The constituents' count and names of a domain's control file, and its mass-balance switch
// (left as it is without a valid "MASS BALANCE" line).
void scan_for_constituents(const std::string& control_file, int& count, std::vector<std::string>& names,
                           bool& mass_balance);

// Both passes over the domain's control file: the switches into the current settings, then
// the Global Database checked, counted and loaded.
void read_control_file(const std::string& control_file);

// The mass divisor and unit word of the current settings, and the mass and stability files
// when switched on (each opened once for the run).
void open_outputs();

// The settings echo to the module log.
void echo_settings(int log_unit);

}  // namespace kivran::ad
