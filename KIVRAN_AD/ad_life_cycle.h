#pragma once
// The module's life cycle behind its exports: start, each domain's set-up and workspace
// slices, reading, the domain made current, and the end of the run.

#include <cstdint>
#include <string>
#include <vector>

#include "ad_constituents.h"
#include "ad_state.h"
#include "core/export_module_start.h"

namespace kivran::ad {

// The files and date checks every module starts from (the check-layer base is the prefix of
// the check files, the projection the MapInfo one), then the module's own.
struct ModuleStart : core::ModuleStartFiles {
  std::string bc_database, bc_event_text, bc_event_name;
  int real_bytes = 8;
  std::string gis_extension = ".mif";
  std::string shp_projection;
  bool verbose = false;
  int solution_scheme = 1;
};
void initialise_s1(const ModuleStart& s);

// One domain's set-up: its files and grid, and the number of the last domain that uses the
// module (0: the last 2D domain), after which the shared scratch is reserved.
struct SetupCall {
  std::string control_file, bc_control_file;
  int domain = 1, domains = 1, last_ad_domain = 0;
  int nx = 0, ny = 0;
  real cell_size = 1, cell_size_2 = 1, angle = 0;
  double origin_x = 0, origin_y = 0;
  double message_x = -99999.0, message_y = -99999.0;
};
struct SetupResult {
  std::int64_t conc = 0, name_cells = 0;
  int count = 0;
  std::vector<std::int64_t> mass_now;  // per constituent
  std::int64_t bc_type = 0, bc_first_slot = 0;
  int b = 0, p = 0, s = 0;
  std::int64_t bc_times = 0, bc_values = 0, bc_points = 0;
  real mass_divisor = 1;
  std::string mass_unit_word;
  bool write_mass = false;
  int mass_unit = 0;
};
// next: the engine's next free element of A, IA, L, D and C.
void setup_s2(const SetupCall& call, std::int64_t next[5], SetupResult& out);

struct ReadCall {
  std::string control_file, bc_control_file;
  int domain = 1, domains = 1;
  int nx = 0, ny = 0;
  real cell_size = 1, cell_size_2 = 1, angle = 0;
  double origin_x = 0, origin_y = 0;
  real wet_dry_depth = 0;
};
void rdinpf(const ReadCall& call, real* a, std::int32_t* ia, logical4* l, char* c, const EngineTables& t);

void init_2d_domain(int domain);
void initialise_s2(const std::int32_t values[6], double real_value);
void finalise(int domain, int domains, real* a, std::int32_t* ia, logical4* l, char* c);

}  // namespace kivran::ad
