#pragma once
// The advection-dispersion library's C interface as the engine calls it: every argument by
// address, reals of the build's width unless 8 bytes are named, logicals as 4-byte integers,
// workspace offsets as 8-byte 1-based element numbers, arrays column-major, and each text
// followed after all other arguments by its length.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

// Rows of the engine's per-domain tables (names, mass offsets, coefficient tables): one per
// possible 2D domain; element (d, c) lies at (d - 1) + (c - 1) * KDAD_DOMAIN_ROWS.
#define KDAD_DOMAIN_ROWS 100
// Columns of the name table the constituent scan fills: constituents per domain.
#define KDAD_SCAN_NAME_COLUMNS 100

extern "C" {

using kivran::logical4;
using kivran::real;

KIVRAN_EXPORT void KDAD_SCAN_FOR_CONS(const char* control_file, const std::int32_t* domain, std::int32_t* count,
                                      char* names, logical4* mass_balance, std::size_t control_file_len,
                                      std::size_t names_len);

KIVRAN_EXPORT void KDAD_INITIALISE_S1(
    const char* control_file, const char* simulation_name, const char* log_base, const logical4* save_date_check,
    const char* save_date_extension, const logical4* save_date_is_error, const char* check_prefix,
    const char* mi_projection_file, const char* mi_projection_text, const logical4* projection_is_error,
    const char* bc_database, const char* bc_event_text, const char* bc_event_name,
    const std::int32_t* bc_event_count, const std::int32_t* real_bytes, const char* gis_extension,
    const char* shp_projection, const logical4* verbose, const std::int32_t* solution_scheme,
    std::size_t control_file_len, std::size_t simulation_name_len, std::size_t log_base_len,
    std::size_t save_date_extension_len, std::size_t check_prefix_len, std::size_t mi_projection_file_len,
    std::size_t mi_projection_text_len, std::size_t bc_database_len, std::size_t bc_event_text_len,
    std::size_t bc_event_name_len, std::size_t gis_extension_len, std::size_t shp_projection_len);

// Argument 25 carries the number of the last 2D domain that uses the module (0: the last 2D
// domain), after whose slices the shared scratch is reserved.
KIVRAN_EXPORT void KDAD_SETUP_S2(
    const logical4* ad_on, const char* control_file, const std::int32_t* domain, const std::int32_t* domains,
    const char* bc_control_file, const char* path6, const char* path7, const char* path8, const std::int32_t* nx,
    const std::int32_t* ny, const std::int32_t* first_i, const std::int32_t* first_j, const std::int32_t* cells_i,
    const std::int32_t* cells_j, const std::int32_t* offset_i, const std::int32_t* offset_j, const real* cell_size,
    const real* cell_size_2, const real* angle, const double* origin_x, const double* origin_y,
    const std::int32_t* spare22, const std::int32_t* spare23, std::int64_t* engine_offsets,
    const std::int32_t* last_ad_domain, std::int32_t* count, const double* message_x, const double* message_y,
    std::int64_t* mass_offsets, std::int64_t* bc_type_offset, std::int64_t* bc_first_slot_offset,
    std::int32_t* bc_count, std::int32_t* bc_max_points, std::int32_t* bc_slot_count, std::int64_t* bc_times_offset,
    std::int64_t* bc_values_offset, std::int64_t* bc_points_offset, real* mass_divisor, char* mass_unit_word,
    logical4* write_mass, std::int32_t* mass_unit, std::int64_t* next_a, std::int64_t* next_ia,
    std::int64_t* next_l, std::int64_t* next_d, std::int64_t* next_c, std::size_t control_file_len,
    std::size_t bc_control_file_len, std::size_t path6_len, std::size_t path7_len, std::size_t path8_len,
    std::size_t mass_unit_word_len);

KIVRAN_EXPORT void KDAD_RDINPF(const char* control_file, const std::int32_t* domain, const std::int32_t* domains,
                               const char* bc_control_file, const std::int32_t* nx, const std::int32_t* ny,
                               const std::int32_t* first_i, const std::int32_t* first_j, const std::int32_t* cells_i,
                               const std::int32_t* cells_j, const std::int32_t* offset_i,
                               const std::int32_t* offset_j, const real* cell_size, const real* cell_size_2,
                               const real* angle, const double* origin_x, const double* origin_y,
                               const real* wet_dry_depth, real* long_disp_table, real* trans_disp_table,
                               real* min_disp_table, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                               std::size_t control_file_len, std::size_t bc_control_file_len, std::size_t c_len);

KIVRAN_EXPORT void KDAD_INITIALISE_S2(const std::int32_t* value1, const double* value2, const std::int32_t* value3,
                                      const std::int32_t* value4, const std::int32_t* value5,
                                      const std::int32_t* value6);

KIVRAN_EXPORT void KDAD_WRGIS(const std::int32_t* domain, const std::int32_t* domain_count, const logical4* ad_on,
                              const std::int32_t* code, const real* zc, const std::int32_t* nxp,
                              const std::int32_t* nyp, const std::int32_t* last_i, const std::int32_t* last_j,
                              const std::int32_t* offset_i, const std::int32_t* offset_j, const double* origin_x,
                              const double* origin_y, const double* cell_a, const double* cell_b, real* a,
                              std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

// The per-step export: the run-start call (initial set) and every half step of the classic
// solver (stage1 set in the first half step of a 2D step). Arrays are N1 x N2 on the padded
// grid; the SX flow holds two values per cell, the first being read; the upstream nodes are
// 4-byte integers. The two text lengths are not read.
KIVRAN_EXPORT void KDAD_CALCS(const logical4* initial, const logical4* stage1, const logical4* wet,
                              const logical4* boundary, const logical4* line_boundary, const real* unused6,
                              const real* sa_rate, const real* sx_flow, const real* h, real* u, real* v,
                              const real* zh, const real* zc, const real* zu, const real* zv, const real* friction,
                              const real* unused17, const std::int32_t* n1, const std::int32_t* n2,
                              const std::int32_t* last_row, const std::int32_t* last_col, const real* dx,
                              const real* dy, const real* t_hours, const real* dt, const std::int32_t* unused26,
                              const real* unused27, const std::int32_t* unused28, const real* unused29,
                              const std::int32_t* unused30, const real* unused31, const std::int32_t* sx_node,
                              const std::int32_t* sx_i, const std::int32_t* sx_j, const std::int32_t* sx_count,
                              const char* unused36, const std::int32_t* upstream, const std::int32_t* node_count,
                              real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                              const std::int32_t* domain, std::size_t unused36_len, std::size_t c_len);

KIVRAN_EXPORT void KDAD_INIT_2D_DOMAIN(const std::int32_t* domain);

KIVRAN_EXPORT void KDAD_FINALISE(const std::int32_t* domain, const std::int32_t* domains, const std::int32_t* nx,
                                 const std::int32_t* ny, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                                 std::size_t c_len);

}  // extern "C"
