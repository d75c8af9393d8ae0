#pragma once
// The command handlers of the geometry control reader, by family.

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

}  // namespace kivran::geometry_control
