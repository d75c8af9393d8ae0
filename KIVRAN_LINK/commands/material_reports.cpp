#include "commands/material_reports.h"

#include <algorithm>
#include <string_view>

#include "commands/interpreter.h"
#include "commands/materials_settings.h"
#include "commands/materials_text.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::commands {

namespace {

std::string decimals(real v, int n) { return std::string(core::trim(core::real_to_text_decimals(v, n))); }
std::string whole(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }

void line(std::string_view text = {}) { console_and_log(text); }
void log_line(std::string_view text = {}) { core::write_unit_line(interpreter_state().log_unit, text); }

void report_resistance(const MaterialRecord& mat) {
  if (mat.has_n_table()) {
    const bool vxd = mat.roughness_kind == kRoughnessVxD;
    line(vxd ? "Manning's n vs VxD Curve:" : "Manning's n vs Depth Curve:");
    line(vxd ? "  #       VxD         n" : "  #     Depth         n");
    for (int j = 1; j <= mat.n_table_points; ++j) {
      const real reciprocal = at1(mat.n_table_n, static_cast<std::size_t>(j));
      const double n = reciprocal != 0 ? 1.0 / static_cast<double>(reciprocal) : 0.0;
      line(core::pad_left(std::to_string(j), 3) +
           core::edit_f_whole(static_cast<double>(at1(mat.n_table_depth, static_cast<std::size_t>(j))), 10,
                              4) +
           core::edit_f_whole(n, 10, 4));
    }
  } else if (mat.roughness_kind == kRoughnessLogLaw) {
    line("Roughness Height (Ks) = " + decimals(mat.roughness_height, 5) + "m");
    line("Kappa = " + decimals(mat.kappa, 3));
    line("Limiting (minimum) Manning's n = " + decimals(mat.mannings_n, 3));
  } else {
    line("Fixed Manning's n = " + decimals(mat.mannings_n, 3));
  }
}

void report_materials(const MaterialReportInput& in, MaterialsSettings& m, bool us) {
  if (m.material_count >= 1 && m.material(1).mannings_n < real(0.001)) m.material(1).mannings_n = real(0.025);
  line("Material Values:");
  line();
  for (int i = 2; i <= m.material_count; ++i)
    for (int j = 1; j < i; ++j)
      if (m.material(j).material_id == m.material(i).material_id) {
        post_lines("WARNING 2481 - Duplicate Material ID of " + whole(m.material(i).material_id) +
                          " found for Material #" + whole(j) + " and #" + whole(i),
                      "Material #" + whole(i) + " will be ignored");
        line();
      }

  const std::string length = us ? "in" : "mm";
  for (int i = 1; i <= m.material_count; ++i) {
    const MaterialRecord& mat = m.material(i);
    if (mat.material_id <= 0) continue;
    line("#" + whole(i) + " - Material " + whole(mat.material_id) + ":");
    report_resistance(mat);
    if (mat.losses_given()) {
      if (in.gpu_solver) {
        post_lines(
            "WARNING 2783 - Rainfall losses in materials file are not supported with the (old) GPU Solver.",
            "Use the VELIX solver or IL/CL using soil infiltration. Refer to documentation for more "
            "information or contact " +
                std::string(core::kSupportContact) + ".");
        line("IL = 0.0" + length + ",  CL = 0.0" + length + "/h");
      } else {
        const real il = mat.initial_loss * (us ? real(12) : real(1000));
        const real cl = mat.continuing_loss * (us ? real(43200) : real(3600000));
        line("IL = " + decimals(il, 1) + length + ",  CL = " + decimals(cl, 1) + length + "/h");
      }
      m.material_losses_present = true;
    } else {
      line("IL/CL values not set.");
    }
    line(mat.landuse_hazard_id >= 0 ? "Landuse Hazard ID = " + whole(mat.landuse_hazard_id)
                                    : std::string("Landuse Hazard ID not set."));
    line("SRF (Storage Reduction Factor) = " +
         std::string(core::trim(core::real_to_text(mat.storage_reduction_factor))));
    line("Fraction Impervious = " + std::string(core::trim(core::real_to_text(mat.fraction_impervious))));
    line();
  }
  line();
  if (core::str_contains_nocase(in.map_output_data_types, "ZTMR")) {
    bool found = false;
    for (int i = 1; i <= m.material_count; ++i) found = found || m.material(i).material_id == 100;
    if (!found) post_lines("WARNING 2466 - Materials ID 100 not found for ZTMR hazard.");
  }
}

void report_soils(const MaterialReportInput& in, MaterialsSettings& m, bool us) {
  if (in.ga_iterate)
    post_lines(
        "GA Iterate == ON",
        "GA Convergence Value == " + std::string(core::trim(core::real_to_text(in.ga_convergence_value))),
        "GA Maximum Iterations == " + whole(in.ga_maximum_iterations));
  else
    post_lines("GA Iterate == OFF");

  log_line();
  log_line();
  log_line("Pre-defined Soil Parameters:");
  log_line("         Name          Suction   HydCond  Porosity ");
  log_line("                          (mm)    (mm/h) (Fraction)");
  for (const PredefinedSoilType& type : predefined_soil_types)
    log_line(core::pad(type.name, 20) + core::edit_f_whole(type.suction_mm, 10, 1) +
             core::edit_f_whole(type.hydraulic_conductivity_mm_h, 10, 1) +
             core::edit_f_whole(type.porosity, 10, 3));

  line();
  line();
  line("Soil Parameters:");
  line();
  const std::string length = us ? " in" : " mm";
  const std::string rate = us ? " in/hr" : " mm/hr";
  const real to_length = us ? real(12) : real(1000);
  const real to_rate = us ? real(43200) : real(3600000);
  for (int i = 1; i <= m.soil_count; ++i) {
    SoilRecord& soil = m.soil(i);
    std::string heading = "#" + whole(i) + " - Soil " + whole(soil.id);
    if (soil.predefined_type >= 1 && soil.predefined_type <= static_cast<int>(predefined_soil_types.size()))
      heading += " [based on pre-defined soil type " +
                 std::string(core::at1(predefined_soil_types, soil.predefined_type).name) + "]:";
    else
      heading += ":";
    line(heading);
    switch (soil.method) {
      case kSoilMethodIlcl:
        line("Initial Loss = " + decimals(soil.initial_loss * to_length, 3) + length);
        line("Continuing Loss = " + decimals(soil.continuing_loss * to_rate, 3) + rate);
        break;
      case kSoilMethodHorton:
        // Horton rates are held per hour: only the length changes.
        line("Initial Loss = " + decimals(soil.initial_loss * to_length, 3) + length);
        line("Initial Loss Rate = " + decimals(soil.initial_loss_rate * to_length, 3) + rate);
        line("Final Loss Rate = " + decimals(soil.final_loss_rate * to_length, 3) + rate);
        line("Exponential Decay = " + decimals(soil.exponential_decay, 3) + " 1/hr");
        break;
      default:
        line("Suction = " + decimals(soil.suction * to_length, 3) + length);
        line("HydCond = " + decimals(soil.hydraulic_conductivity * to_rate, 3) + rate);
        line("Maximum Ponding Depth = " + decimals(soil.max_ponding_depth, 3) + (us ? " ft" : " m"));
        break;
    }
    line("Porosity = " + decimals(soil.porosity, 3));
    line("Initial Moisture = " + decimals(soil.initial_moisture, 3));
    if (soil.porosity - soil.initial_moisture < real(0.0001))
      post_lines("WARNING 2508 - Soil initial moisture is greater than porosity, soil capacity is zero.",
                    "    No infiltraion will occur for this soil type.");
    soil.initial_moisture = std::max(soil.porosity - soil.initial_moisture, real(0.00001));
    line("Soil Capacity = " + decimals(soil.initial_moisture, 3));
    line();
  }
  line();
}

}  // namespace

void report_materials_and_soils(const MaterialReportInput& in) {
  MaterialsSettings& m = control_settings().materials;
  const bool us = first_pass_view().units_us();
  if (in.manning_n_from_materials) report_materials(in, m, us);
  if (m.soil_count > 0) report_soils(in, m, us);
}

}  // namespace kivran::commands
