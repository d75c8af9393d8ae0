#pragma once
// The command handlers of the geometry control reader, by family.

#include <string>
#include <string_view>

#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

// Legacy geometry files.
void read_kgf(KgcContext& ctx);
void read_kga(KgcContext& ctx);
// Global values.
void set_route_cut_off_value(KgcContext& ctx);
void set_route_cut_off_type(KgcContext& ctx);
void set_global_value(KgcContext& ctx);
void default_z(KgcContext& ctx);
void default_land_z(KgcContext& ctx);
void external_bndy(KgcContext& ctx);
// Zpt derivation and smoothing.
void zc_min_zu_zv(KgcContext& ctx);
void interpolate_zc(KgcContext& ctx);
void interpolate_zhc(KgcContext& ctx);
void smooth_zpts(KgcContext& ctx);
void interpolate_zuvc(KgcContext& ctx);
void interpolate_zuvh(KgcContext& ctx);
void interpolate_zuv(KgcContext& ctx);
// Check layers and codes/materials by cell.
void write_check_layers_domains(KgcContext& ctx);
void write_check_layers_grid(KgcContext& ctx);
void write_check_layers_zpts(KgcContext& ctx);
void read_rowcol_grid(KgcContext& ctx);

// ERROR 3517 when sub-grid sampling is on.
void refuse_under_sgs(const KgcContext& ctx);

// What every handler family uses: a line to the console and the log, whether the command
// holds a word, and one step of sub-grid sampling (ERROR 0090 without the sampler).
void report(const KgcContext& ctx, const std::string& text);
bool has(const KgcContext& ctx, std::string_view w);
void sgs(std::string_view step, std::string_view word, KgcContext& ctx);
// Whether the command reads and writes XF files: the run's default, or its XF ON / XF OFF.
void xf_option(const KgcContext& ctx);

}  // namespace kivran::geometry_control

namespace kivran::geometry_control {

// GIS attribute layers and row/column tables.
void read_gis_attribute_layer(KgcContext& ctx);
void read_rowcol_zpt(KgcContext& ctx);
// Z lines and shapes, variable Z and flow-constriction shapes.
void shape_switch(KgcContext& ctx);
void read_z_line(KgcContext& ctx);
void read_z_hx_line(KgcContext& ctx);
void read_z_shape_route(KgcContext& ctx);
void read_z_shape(KgcContext& ctx);
void read_variable_z_shape(KgcContext& ctx);
void read_fc_shape(KgcContext& ctx);
void read_layered_fc_shape(KgcContext& ctx);
// Grids and TINs.
void read_grid(KgcContext& ctx);
void grid_approach(KgcContext& ctx);
void read_tin_zpt(KgcContext& ctx);
void create_tin_zpt(KgcContext& ctx);
void tin_setting(KgcContext& ctx);
// Sub-grid sampling settings and cached sub-grid Zpts.
void sgs_setting(KgcContext& ctx);
void read_xf_sgs_zpt(KgcContext& ctx);
// Conditional data from mesh results.
void conditional_data(KgcContext& ctx);

// The number of TIN models of a multi-model TIN text file (0 when none).
int count_px3_tin_models(int log_unit, const std::string& path);

}  // namespace kivran::geometry_control
