// The library's C interface: each export converts its arguments and calls the module inside;
// no exception leaves the library.

#include <string>
#include <utility>
#include <vector>

#include "ad_check_layer.h"
#include "ad_control_file.h"
#include "ad_exports.h"
#include "ad_life_cycle.h"
#include "ad_step.h"
#include "core/export_check_layer.h"
#include "core/export_guard.h"
#include "core/export_module_start.h"
#include "core/numbers.h"
#include "core/text.h"

namespace ad = kivran::ad;
using kivran::is_true;
using kivran::to_logical4;
using kivran::core::export_guarded;
using kivran::core::export_text_in;
using kivran::core::export_text_out;

namespace {

// The control files, the domain and its grid, which the set-up and read exports pass alike.
template <class Call>
void take_domain_grid(Call& k, std::string control_file, std::string bc_control_file, const std::int32_t* domain,
                      const std::int32_t* domains, const std::int32_t* nx, const std::int32_t* ny,
                      const real* cell_size, const real* cell_size_2, const real* angle, const double* origin_x,
                      const double* origin_y) {
  // Works for any call type that has these fields; SetupCall and ReadCall are the two passed here.
  // The grid arguments are dereferenced without a null test, so the engine must supply each of
  // them. The two texts arrive by value and are moved, so the temporaries the exports build are
  // not copied again.
  k.control_file = std::move(control_file);
  k.bc_control_file = std::move(bc_control_file);
  // The number kept is the one checked_domain returns. KDAD_SETUP_S2 later subtracts 1 from it to
  // index the engine's arrays, so the check has to come before any such use.
  k.domain = ad::checked_domain(*domain);
  k.domains = *domains;
  k.nx = *nx;
  k.ny = *ny;
  k.cell_size = *cell_size;
  k.cell_size_2 = *cell_size_2;
  k.angle = *angle;
  k.origin_x = *origin_x;
  k.origin_y = *origin_y;
}

}  // namespace

extern "C" {

// The names argument is a two-dimensional table of fixed-length texts, KDAD_DOMAIN_ROWS rows by
// KDAD_SCAN_NAME_COLUMNS columns, first index fastest. One call fills only the row of its own
// domain, so domains can be scanned one after another into the same table. The text lengths come
// by value after all other arguments, in the order of the texts they belong to; the same holds for
// the exports below.
KIVRAN_EXPORT void KDAD_SCAN_FOR_CONS(const char* control_file, const std::int32_t* domain, std::int32_t* count,
                                      char* names, logical4* mass_balance, std::size_t control_file_len,
                                      std::size_t names_len) {
  // The body runs as a lambda inside export_guarded, so an exception thrown anywhere in it stops
  // at this interface. The count and the mass balance flag are written last, hence an exception
  // before that point leaves the caller's values as they were.
  export_guarded([&] {
    const int d = ad::checked_domain(*domain);
    int n = 0;
    std::vector<std::string> found;
    // An in-out flag: the caller's value goes into the scan, so a control file that does not
    // settle the matter leaves it standing. With "Mass Balance == Maybe" a true flag comes back
    // true, with "Off" it comes back false.
    bool mass = is_true(*mass_balance);
    ad::scan_for_constituents(export_text_in(control_file, control_file_len), n, found, mass);
    // Must come before the loop: the table has no column for a further constituent, and a name
    // copied there would land past the caller's array.
    if (n > KDAD_SCAN_NAME_COLUMNS)
      ad::fatal("ERROR 4001 - Reading following line in AD Global Database File:",
                "More than " + kivran::core::trimmed(kivran::core::int_to_text(KDAD_SCAN_NAME_COLUMNS)) +
                    " constituents in the AD Global Database of domain " +
                    kivran::core::trimmed(kivran::core::int_to_text(d)) + ".");
    // Constituents count from 1, as in the engine's table, while the vector counts from 0. With n
    // = 0 nothing is written to the table and the caller still gets a count of 0.
    for (int c = 1; c <= n; ++c) {
      // Element number of (d, c) with the row index fastest. For domain 2 and constituent 3 it is
      // 1 + 2 * KDAD_DOMAIN_ROWS; multiplied by names_len it becomes the character offset of that
      // name.
      const std::size_t e = static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(c - 1) * KDAD_DOMAIN_ROWS;
      // The target is a fixed-length field without a terminating zero; the name is filled up with
      // blanks to names_len, so "Salt" in a 40-character field is followed by 36 blanks.
      export_text_out(found[static_cast<std::size_t>(c - 1)], names + e * names_len, names_len);
    }
    *count = n;
    *mass_balance = to_logical4(mass);
  });
}

// Arguments are matched by position across the C interface, so a parameter without a name still
// has to keep its place and type. Adding, removing or reordering one here shifts all that follow,
// the text lengths at the end included.
KIVRAN_EXPORT void KDAD_INITIALISE_S1(
    const char* control_file, const char* simulation_name, const char* log_base, const logical4* save_date_check,
    const char* save_date_extension, const logical4* save_date_is_error, const char* check_prefix,
    const char* mi_projection_file, const char* mi_projection_text, const logical4* projection_is_error,
    const char* bc_database, const char* bc_event_text, const char* bc_event_name,
    const std::int32_t* /*bc_event_count*/, const std::int32_t* real_bytes, const char* gis_extension,
    const char* shp_projection, const logical4* verbose, const std::int32_t* solution_scheme,
    std::size_t control_file_len, std::size_t simulation_name_len, std::size_t log_base_len,
    std::size_t save_date_extension_len, std::size_t check_prefix_len, std::size_t mi_projection_file_len,
    std::size_t mi_projection_text_len, std::size_t bc_database_len, std::size_t bc_event_text_len,
    std::size_t bc_event_name_len, std::size_t gis_extension_len, std::size_t shp_projection_len) {
  export_guarded([&] {
    ad::ModuleStart s;
    // Fills the part of the start record that comes from the arguments up to projection_is_error.
    // The fields set one by one below are the remaining ones, and all must be in place before
    // initialise_s1 receives the record.
    kivran::core::take_module_start(s, control_file, simulation_name, log_base, save_date_check, save_date_extension,
                                    save_date_is_error, check_prefix, mi_projection_file, mi_projection_text,
                                    projection_is_error, control_file_len, simulation_name_len, log_base_len,
                                    save_date_extension_len, check_prefix_len, mi_projection_file_len,
                                    mi_projection_text_len);
    s.bc_database = export_text_in(bc_database, bc_database_len);
    s.bc_event_text = export_text_in(bc_event_text, bc_event_text_len);
    s.bc_event_name = export_text_in(bc_event_name, bc_event_name_len);
    s.real_bytes = *real_bytes;
    // These two texts are trimmed as well, unlike the boundary condition texts above, so blank
    // padding of the fixed-length arguments does not travel on with an extension or a projection.
    s.gis_extension = kivran::core::trimmed(export_text_in(gis_extension, gis_extension_len));
    s.shp_projection = kivran::core::trimmed(export_text_in(shp_projection, shp_projection_len));
    s.verbose = is_true(*verbose);
    s.solution_scheme = *solution_scheme;
    ad::initialise_s1(s);
  });
}

// Passes the domain's grid and the engine's current storage positions to setup_s2, then spreads
// the result over the engine's arguments: offsets into the storage arrays, the boundary condition
// sizes and the mass balance unit. Nothing is written to the caller until setup_s2 has returned,
// so an exception from it leaves the engine's positions unchanged.
KIVRAN_EXPORT void KDAD_SETUP_S2(
    const logical4* /*ad_on*/, const char* control_file, const std::int32_t* domain, const std::int32_t* domains,
    const char* bc_control_file, const char* /*path6*/, const char* /*path7*/, const char* /*path8*/,
    const std::int32_t* nx, const std::int32_t* ny, const std::int32_t* /*first_i*/, const std::int32_t* /*first_j*/,
    const std::int32_t* /*cells_i*/, const std::int32_t* /*cells_j*/, const std::int32_t* /*offset_i*/,
    const std::int32_t* /*offset_j*/, const real* cell_size, const real* cell_size_2, const real* angle,
    const double* origin_x, const double* origin_y, const std::int32_t* /*spare22*/, const std::int32_t* /*spare23*/,
    std::int64_t* engine_offsets, const std::int32_t* last_ad_domain, std::int32_t* count, const double* message_x,
    const double* message_y, std::int64_t* mass_offsets, std::int64_t* bc_type_offset,
    std::int64_t* bc_first_slot_offset, std::int32_t* bc_count, std::int32_t* bc_max_points,
    std::int32_t* bc_slot_count, std::int64_t* bc_times_offset, std::int64_t* bc_values_offset,
    std::int64_t* bc_points_offset, real* mass_divisor, char* mass_unit_word, logical4* write_mass,
    std::int32_t* mass_unit, std::int64_t* next_a, std::int64_t* next_ia, std::int64_t* next_l,
    std::int64_t* next_d, std::int64_t* next_c, std::size_t control_file_len, std::size_t bc_control_file_len,
    std::size_t /*path6_len*/, std::size_t /*path7_len*/, std::size_t /*path8_len*/,
    std::size_t mass_unit_word_len) {
  export_guarded([&] {
    ad::SetupCall k;
    take_domain_grid(k, export_text_in(control_file, control_file_len),
                     export_text_in(bc_control_file, bc_control_file_len), domain, domains, nx, ny, cell_size,
                     cell_size_2, angle, origin_x, origin_y);
    // The one argument here that may be null; 0 then stands for no last domain given.
    k.last_ad_domain = last_ad_domain != nullptr ? *last_ad_domain : 0;
    k.message_x = *message_x;
    k.message_y = *message_y;
    // Working copy of the next position in each storage array, in the order a, ia, l, d, c. The
    // write-back at the end relies on the same order, and since all five have one type the
    // compiler would not notice a swap.
    std::int64_t next[5] = {*next_a, *next_ia, *next_l, *next_d, *next_c};
    ad::SetupResult r;
    ad::setup_s2(k, next, r);
    // Zero-based row of this domain in the engine's tables, which hold one row per domain with the
    // row index fastest.
    const std::size_t d = static_cast<std::size_t>(k.domain - 1);
    // The table has two columns, the concentration offset first and the name cells offset second.
    // For domain 3 they are elements 2 and 2 + KDAD_DOMAIN_ROWS.
    engine_offsets[d] = r.conc;
    engine_offsets[d + KDAD_DOMAIN_ROWS] = r.name_cells;
    *count = r.count;
    // One column per entry of mass_now, so the engine's table needs at least that many columns;
    // with an empty list the table is left alone.
    for (std::size_t c = 0; c < r.mass_now.size(); ++c) mass_offsets[d + c * KDAD_DOMAIN_ROWS] = r.mass_now[c];
    *bc_type_offset = r.bc_type;
    *bc_first_slot_offset = r.bc_first_slot;
    *bc_count = r.b;
    *bc_max_points = r.p;
    *bc_slot_count = r.s;
    *bc_times_offset = r.bc_times;
    *bc_values_offset = r.bc_values;
    *bc_points_offset = r.bc_points;
    *mass_divisor = r.mass_divisor;
    export_text_out(r.mass_unit_word, mass_unit_word, mass_unit_word_len);
    *write_mass = to_logical4(r.write_mass);
    *mass_unit = r.mass_unit;
    *next_a = next[0];
    *next_ia = next[1];
    *next_l = next[2];
    *next_d = next[3];
    *next_c = next[4];
  });
}

// Takes the same domain and grid arguments as KDAD_SETUP_S2, but receives the storage arrays
// themselves instead of positions in them. The three dispersion tables belong to the engine and
// are handed over writable.
KIVRAN_EXPORT void KDAD_RDINPF(const char* control_file, const std::int32_t* domain, const std::int32_t* domains,
                               const char* bc_control_file, const std::int32_t* nx, const std::int32_t* ny,
                               const std::int32_t* /*first_i*/, const std::int32_t* /*first_j*/,
                               const std::int32_t* /*cells_i*/, const std::int32_t* /*cells_j*/,
                               const std::int32_t* /*offset_i*/, const std::int32_t* /*offset_j*/,
                               const real* cell_size, const real* cell_size_2, const real* angle,
                               const double* origin_x, const double* origin_y, const real* wet_dry_depth,
                               real* long_disp_table, real* trans_disp_table, real* min_disp_table, real* a,
                               std::int32_t* ia, logical4* l, double* /*d*/, char* c, std::size_t control_file_len,
                               std::size_t bc_control_file_len, std::size_t /*c_len*/) {
  export_guarded([&] {
    ad::ReadCall k;
    take_domain_grid(k, export_text_in(control_file, control_file_len),
                     export_text_in(bc_control_file, bc_control_file_len), domain, domains, nx, ny, cell_size,
                     cell_size_2, angle, origin_x, origin_y);
    k.wet_dry_depth = *wet_dry_depth;
    // EngineTables is filled by position and its three members take the same pointer type, so the
    // order longitudinal, transverse, minimum matters: two swapped tables would still compile.
    ad::rdinpf(k, a, ia, l, c, ad::EngineTables{long_disp_table, trans_disp_table, min_disp_table});
  });
}

KIVRAN_EXPORT void KDAD_INITIALISE_S2(const std::int32_t* value1, const double* value2, const std::int32_t* value3,
                                      const std::int32_t* value4, const std::int32_t* value5,
                                      const std::int32_t* value6) {
  export_guarded([&] {
    // Keeps each integer at the index of its argument, so argument 4 is v[3]. The second argument
    // is a double and travels separately, which leaves v[1] as a zero placeholder.
    const std::int32_t v[6] = {*value1, 0, *value3, *value4, *value5, *value6};
    ad::initialise_s2(v, *value2);
  });
}

// Writes a check layer for the domain whether or not the module is on there. Without the module
// the concentration pointer is not set, and the records then show 0.000 in its place, which keeps
// one record per domain for a cell.
KIVRAN_EXPORT void KDAD_WRGIS(const std::int32_t* domain, const std::int32_t* domain_count, const logical4* ad_on,
                              const std::int32_t* code, const real* zc, const std::int32_t* nxp,
                              const std::int32_t* /*nyp*/, const std::int32_t* last_i, const std::int32_t* last_j,
                              const std::int32_t* offset_i, const std::int32_t* offset_j, const double* origin_x,
                              const double* origin_y, const double* cell_a, const double* cell_b, real* a,
                              std::int32_t* ia, logical4* l, double* /*d*/, char* c, std::size_t /*c_len*/) {
  export_guarded([&] {
    ad::CheckLayerCall k;
    kivran::core::take_check_layer_window(k, domain, domain_count, code, zc, nxp, last_i, last_j, offset_i, offset_j,
                                          origin_x, origin_y, cell_a, cell_b);
    k.ad_on = is_true(*ad_on);
    // The order of the tests matters: the domain number is checked before it is used as an index,
    // and the arrays are looked up only for a domain that has been set up. The domains container
    // is indexed by the domain number itself, without the subtraction of 1 used for the engine's
    // tables.
    if (k.ad_on && ad::ad_state().domains[static_cast<std::size_t>(ad::checked_domain(k.domain))].set_up)
      k.conc = ad::domain_arrays(k.domain, a, ia, l, c).conc;
    ad::write_check_layer(k);
  });
}

// Packs the engine's long argument list into one StepCall. Scalars are copied, while arrays are
// passed as the engine's own pointers, so whatever the step changes in u, v or the storage arrays
// is changed in place and seen by the engine on return.
KIVRAN_EXPORT void KDAD_CALCS(const logical4* initial, const logical4* stage1, const logical4* wet,
                              const logical4* boundary, const logical4* line_boundary, const real* /*unused6*/,
                              const real* sa_rate, const real* sx_flow, const real* h, real* u, real* v,
                              const real* /*zh*/, const real* zc, const real* zu, const real* zv, const real* friction,
                              const real* /*unused17*/, const std::int32_t* n1, const std::int32_t* n2,
                              const std::int32_t* last_row, const std::int32_t* last_col, const real* dx,
                              const real* dy, const real* t_hours, const real* dt, const std::int32_t* /*unused26*/,
                              const real* /*unused27*/, const std::int32_t* /*unused28*/, const real* /*unused29*/,
                              const std::int32_t* /*unused30*/, const real* /*unused31*/, const std::int32_t* sx_node,
                              const std::int32_t* sx_i, const std::int32_t* sx_j, const std::int32_t* sx_count,
                              const char* /*unused36*/, const std::int32_t* upstream, const std::int32_t* node_count,
                              real* a, std::int32_t* ia, logical4* l, double* /*d*/, char* c,
                              const std::int32_t* domain, std::size_t /*unused36_len*/, std::size_t /*c_len*/) {
  export_guarded([&] {
    ad::StepCall k;
    k.initial = is_true(*initial);
    k.stage1 = is_true(*stage1);
    k.wet = wet;
    k.boundary = boundary;
    k.line_boundary = line_boundary;
    k.sa_rate = sa_rate;
    k.sx_flow = sx_flow;
    k.h = h;
    k.u = u;
    k.v = v;
    k.zc = zc;
    k.zu = zu;
    k.zv = zv;
    k.friction = friction;
    // Two different extents: n1 and n2 are the padded dimensions and give the stride of every grid
    // array, while the last row and column below bound the active cells. Exchanging them would
    // address the wrong cells without an error.
    k.n1 = *n1;
    k.n2 = *n2;
    k.r = *last_row;
    k.c = *last_col;
    k.dx = *dx;
    k.dy = *dy;
    k.t_hours = *t_hours;
    k.dt = *dt;
    k.sx_node = sx_node;
    k.sx_i = sx_i;
    k.sx_j = sx_j;
    // A null count is read as 0 here and for the nodes below, so a call without 1D links may leave
    // the counts out.
    k.sx_count = sx_count != nullptr ? *sx_count : 0;
    k.upstream = upstream;
    k.node_count = node_count != nullptr ? *node_count : 0;
    k.a = a;
    k.ia = ia;
    k.l = l;
    k.ch = c;
    k.domain = *domain;
    ad::kdad_calcs(k);
  });
}

KIVRAN_EXPORT void KDAD_INIT_2D_DOMAIN(const std::int32_t* domain) {
  export_guarded([&] { ad::init_2d_domain(*domain); });
}

// The storage arrays go on in the order a, ia, l, c, as in KDAD_RDINPF; the double array only
// holds its place in the argument list.
KIVRAN_EXPORT void KDAD_FINALISE(const std::int32_t* domain, const std::int32_t* domains, const std::int32_t* /*nx*/,
                                 const std::int32_t* /*ny*/, real* a, std::int32_t* ia, logical4* l, double* /*d*/,
                                 char* c, std::size_t /*c_len*/) {
  export_guarded([&] { ad::finalise(*domain, *domains, a, ia, l, c); });
}

}  // extern "C"
