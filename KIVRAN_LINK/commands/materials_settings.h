#pragma once
// Run settings: the soils and materials tables read from their files.
//
// Lengths are held in metres (feet in a US customary run), rates per second, except the
// Horton loss rates, which stay per hour. After a materials file without errors the n
// values of a material's n table are held as their reciprocals 1/n.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

inline constexpr int kMaxSoils = 1000;
inline constexpr int kMaxMaterials = 1000;
inline constexpr int kMaxNTablePoints = 100;
inline constexpr int kMaxMaterialId = 32767;
inline constexpr std::size_t kSoilIdTextLength = 16;
inline constexpr std::size_t kMaterialNameLength = 40;

// Infiltration methods of a soil.
enum SoilMethod : std::int32_t {
  kSoilMethodUnknown = -1,
  kSoilMethodNone = 0,
  kSoilMethodIlcl = 1,
  kSoilMethodGreenAmpt = 2,
  kSoilMethodHorton = 3,
};

// Bed resistance kinds of a material.
enum RoughnessKind : std::int32_t {
  kRoughnessManning = 1,  // constant n, or n versus depth
  kRoughnessVxD = 2,      // n versus velocity times depth
  kRoughnessLogLaw = 3,
};

struct SoilRecord {
  std::string id_text;  // the first field as written, at most 16 characters
  std::int32_t id = 0;
  std::int32_t method = kSoilMethodNone;
  std::int32_t predefined_type = 0;  // row of predefined_soil_types, 0 when none
  real initial_loss = 0;             // length
  real continuing_loss = 0;          // length per second
  real suction = 0;                  // length
  real hydraulic_conductivity = 0;   // length per second
  real porosity = 0;                 // fraction
  real initial_moisture = 0;         // fraction; the soil's capacity once the run settings are reported
  real max_ponding_depth = 0;        // length
  real initial_loss_rate = 0;        // length per hour
  real final_loss_rate = 0;          // length per hour
  real exponential_decay = 0;
  real extra_parameter = 0;
};

constexpr std::array<real, kMaxNTablePoints> filled_n_table(real v) {
  std::array<real, kMaxNTablePoints> a{};
  for (real& x : a) x = v;
  return a;
}

struct MaterialRecord {
  std::int32_t material_id = -1;
  std::string material_name;  // the first field of a comma-separated line, at most 40 characters
  std::int32_t roughness_kind = kRoughnessManning;
  real mannings_n = real(0.03);
  std::int32_t n_table_points = 0;
  std::array<real, kMaxNTablePoints> n_table_depth = filled_n_table(real(-1.0));
  std::array<real, kMaxNTablePoints> n_table_n = filled_n_table(real(-1.0));
  real roughness_height = 0;            // log-law Ks, length
  real kappa = 0;                       // log-law K
  real initial_loss = -1;               // length; negative: not given
  real continuing_loss = 0;             // length per second
  std::int32_t landuse_hazard_id = -1;  // negative: not given
  real storage_reduction_factor = 0;
  real fraction_impervious = 0;

  bool has_n_table() const { return n_table_depth[0] >= 0; }
  bool losses_given() const { return initial_loss > real(-0.0001); }
  // The first two points (depth, M = 1/n) of the depth table, which the automatic HQ tables
  // take; false, the targets untouched, where the record has fewer than two.
  bool first_two_n_points(real& y1, real& m1, real& y2, real& m2) const {
    if (!has_n_table() || n_table_points < 2) return false;
    y1 = n_table_depth[0];
    y2 = n_table_depth[1];
    m1 = n_table_n[0];
    m2 = n_table_n[1];
    return true;
  }
};

// The named Green-Ampt soils: porosity (fraction), suction (mm), hydraulic conductivity (mm/h).
struct PredefinedSoilType {
  std::string_view name;
  double porosity;
  double suction_mm;
  double hydraulic_conductivity_mm_h;
};
inline constexpr std::array<PredefinedSoilType, 11> predefined_soil_types{{
    {"CLAY", 0.385, 316.3, 0.3},
    {"SILTY CLAY", 0.423, 292.2, 0.5},
    {"SANDY CLAY", 0.321, 239.0, 0.6},
    {"CLAY LOAM", 0.309, 208.8, 1.0},
    {"SILTY CLAY LOAM", 0.432, 273.0, 1.0},
    {"SANDY CLAY LOAM", 0.330, 218.5, 1.5},
    {"SILT LOAM", 0.486, 166.8, 3.4},
    {"LOAM", 0.434, 88.9, 7.6},
    {"SANDY LOAM", 0.412, 110.1, 10.9},
    {"LOAMY SAND", 0.401, 61.3, 29.9},
    {"SAND", 0.417, 49.5, 117.8},
}};

struct MaterialsSettings {
  std::vector<SoilRecord> soil_table = std::vector<SoilRecord>(kMaxSoils);  // soils 1..soil_count
  std::int32_t soil_count = 0;
  std::vector<MaterialRecord> material_table = std::vector<MaterialRecord>(kMaxMaterials);
  std::int32_t material_count = 0;

  bool soils_horton_in_use = false;          // a Horton soil was read
  bool soil_extra_parameter_in_use = false;  // some soil's extra parameter is above 0.00001
  bool materials_file_read = false;          // a materials file was read to its end
  bool n_tables_in_use = false;              // some material has an n table or a log law
  bool materials_srf_given = false;          // a materials line gave a storage reduction factor
  bool srf_in_use = false;                   // storage reduction factors act in the run
  bool material_losses_present = false;      // some material has initial and continuing losses
  std::string materials_file_extension;      // lower case, of the soils or materials file last read

  SoilRecord& soil(int i) { return at1(soil_table, static_cast<std::size_t>(i)); }
  const SoilRecord& soil(int i) const { return at1(soil_table, static_cast<std::size_t>(i)); }
  MaterialRecord& material(int i) { return at1(material_table, static_cast<std::size_t>(i)); }
  const MaterialRecord& material(int i) const { return at1(material_table, static_cast<std::size_t>(i)); }
};

}  // namespace kivran::commands
