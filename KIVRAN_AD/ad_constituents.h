#pragma once
// The Global Database: its header and rows counted and checked at each domain's set-up, and
// read again row by row into the domain's concentration, coefficient and name slices, with
// the initial conditions and minimum dispersions from numbers or GIS layers.

#include <string>

#include "ad_gis.h"
#include "ad_state.h"

namespace kivran::ad {

inline constexpr const char* kGlobalHeader =
    "Name,Heat Name,Decay Rate,Settling Rate,Longitudinal Dispersion Coefficient,Transverse Dispersion "
    "Coefficient,Initial Condition,Minimum,Maximum,Minimum Dispersion";

// The header checked and the data rows counted (ERROR 4096, 4097).
int count_global_database(const std::string& path);
// Every row into the constituent table, checked: readable rows, the heat constituent's met
// layer and its polygons, the count and unique names.
void load_global_database(const std::string& path, const std::string& control_file);

// The engine's three coefficient tables (100, C), element (d, c).
struct EngineTables {
  real* long_disp = nullptr;
  real* trans_disp = nullptr;
  real* min_dispersion = nullptr;
};

// Row c of the current database into domain d's slices and the engine's tables.
void read_constituent(int c, int d, const std::string& control_file, const GridFrame& g, DomainArrays& s,
                      const EngineTables& t);

}  // namespace kivran::ad
