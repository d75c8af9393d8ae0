// The library's C interface: each export converts its arguments and calls the module inside;
// no exception leaves the library.

#include <span>

#include "core/export_check_layer.h"
#include "core/export_guard.h"
#include "core/export_module_start.h"
#include "mor_control_file.h"
#include "mor_exports.h"
#include "mor_life_cycle.h"
#include "mor_outputs.h"

namespace mor = kivran::morphology;
using kivran::is_true;
using kivran::core::export_guarded;
using kivran::core::export_text_in;

extern "C" {

// The seven text lengths come by value after all other arguments, in the same order as the texts
// they belong to. With C linkage the exported name carries no argument types, so a changed order
// or type here would still link and then misread the caller's values.
KIVRAN_EXPORT void KDMOR_INITIALISE_S1(const char* control_file, const char* output_base, const char* log_base,
                                       const logical4* save_date_check, const char* save_date_extension,
                                       const logical4* save_date_is_error, const char* check_base,
                                       const char* projection_file, const char* projection_text,
                                       const logical4* projection_is_error, std::size_t control_file_len,
                                       std::size_t output_base_len, std::size_t log_base_len,
                                       std::size_t save_date_extension_len, std::size_t check_base_len,
                                       std::size_t projection_file_len, std::size_t projection_text_len) {
  // The whole conversion runs inside the callable given to export_guarded, as in the other
  // exports, so an exception from building a string or struct is covered as well as one from the
  // module call.
  export_guarded([&] {
    mor::ModuleStart s;
    // Fills s from the raw arguments; initialise_s1 receives nothing but s, so this has to come
    // first.
    kivran::core::take_module_start(s, control_file, output_base, log_base, save_date_check, save_date_extension,
                                    save_date_is_error, check_base, projection_file, projection_text,
                                    projection_is_error, control_file_len, output_base_len, log_base_len,
                                    save_date_extension_len, check_base_len, projection_file_len,
                                    projection_text_len);
    mor::initialise_s1(s);
  });
}

KIVRAN_EXPORT void KDMOR_SETUP_S2(const logical4* morphology_on, const std::int32_t* domain, const std::int32_t* nxp,
                                  const std::int32_t* nyp, std::int64_t* next_real, std::int64_t* next_integer,
                                  std::int64_t* next_logical, std::int64_t* next_real8, std::int64_t* next_text) {
  export_guarded([&] {
    // The counters are copied into an array in the fixed order real, integer, logical, real8,
    // text, which setup_s2 relies on by position. Only the first two are copied back afterwards.
    // If setup_s2 throws, those assignments are not reached and the caller's counters keep their
    // old values.
    std::int64_t next[5] = {*next_real, *next_integer, *next_logical, *next_real8, *next_text};
    mor::setup_s2(is_true(*morphology_on), *domain, *nxp, *nyp, next);
    *next_real = next[0];
    *next_integer = next[1];
  });
}

// The unnamed arguments are not used but hold their places in the call; dropping one would shift
// every argument behind it. Note that the cell size along j comes before the one along i, and both
// have the same type, so a swap would compile unnoticed.
KIVRAN_EXPORT void KDMOR_RDINPF(const char* mcf_file, const std::int32_t* domain, const std::int32_t* domain_count,
                                const std::int32_t* nxp, const std::int32_t* nyp, const std::int32_t* last_i,
                                const std::int32_t* last_j, const std::int32_t* cells_i, const std::int32_t* cells_j,
                                const std::int32_t* offset_i, const std::int32_t* offset_j, const double* cell_size_j,
                                const double* cell_size_i, const double* angle, const double* origin_x,
                                const double* origin_y, real* a, std::int32_t* ia, logical4* /*l*/, double* /*d*/,
                                char* /*c*/, std::size_t mcf_file_len, std::size_t /*c_len*/) {
  export_guarded([&] {
    mor::McfDomain m;
    m.mcf_file = export_text_in(mcf_file, mcf_file_len);
    // The domain number passes through checked_domain before anything is selected with it; the
    // slices below are taken with the value it returns.
    m.domain = mor::checked_domain(*domain);
    m.domain_count = *domain_count;
    m.nxp = *nxp;
    m.nyp = *nyp;
    m.last_i = *last_i;
    m.last_j = *last_j;
    m.cells_i = *cells_i;
    m.cells_j = *cells_j;
    m.offset_i = *offset_i;
    m.offset_j = *offset_j;
    m.cell_size_j = *cell_size_j;
    m.cell_size_i = *cell_size_i;
    m.angle = *angle;
    m.origin_x = *origin_x;
    m.origin_y = *origin_y;
    // Takes this domain's part of the caller's shared real and integer arrays, so it needs
    // m.domain to be set already.
    mor::DomainSlices s = mor::domain_slices(m.domain, a, ia);
    mor::kdmor_rdinpf(m, s);
  });
}

KIVRAN_EXPORT void KDMOR_INITIALISE_S2(const std::int32_t* gauge_domain, const double* cutoff_depth,
                                       const std::int32_t* /*spare1*/, const std::int32_t* /*spare2*/,
                                       const std::int32_t* dat_value_count, const std::int32_t* dat_flag_count) {
  // The scalars are read through their pointers here and handed on, leaving out the two spare
  // arguments between them.
  export_guarded([&] { mor::initialise_s2(*gauge_domain, *cutoff_depth, *dat_value_count, *dat_flag_count); });
}

KIVRAN_EXPORT void KDMOR_WRMIFF(const std::int32_t* domain, const std::int32_t* domain_count,
                                const logical4* morphology_on, const std::int32_t* code, const real* zc,
                                const std::int32_t* nxp, const std::int32_t* /*nyp*/, const std::int32_t* first_i,
                                const std::int32_t* first_j, const std::int32_t* last_i, const std::int32_t* last_j,
                                const std::int32_t* offset_i, const std::int32_t* offset_j, const double* origin_x,
                                const double* origin_y, const double* cell_a, const double* cell_b, real* a,
                                std::int32_t* ia, logical4* /*l*/, double* /*d*/, char* /*c*/, std::size_t /*c_len*/) {
  export_guarded([&] {
    mor::CheckLayerCall k;
    // Sets the part of k that take_check_layer_window knows about. The morphology switch and the
    // first cell of the window are not among its arguments, so they are added by hand below.
    kivran::core::take_check_layer_window(k, domain, domain_count, code, zc, nxp, last_i, last_j, offset_i, offset_j,
                                          origin_x, origin_y, cell_a, cell_b);
    k.morphology = is_true(*morphology_on);
    k.first_i = *first_i;
    k.first_j = *first_j;
    mor::DomainSlices s;
    // Without morphology a and ia are not touched at all. The domain number comes from k, so the
    // window must have been taken before this.
    if (k.morphology) s = mor::domain_slices(k.domain, a, ia);
    // A null pointer tells write_check_layer that there are no morphology slices. Otherwise it
    // points to a local object that ends with this call, so the address must not be kept.
    mor::write_check_layer(k, k.morphology ? &s : nullptr);
  });
}

KIVRAN_EXPORT void KDMOR_INIT_2D_DOMAIN(const std::int32_t* domain) {
  export_guarded([&] { mor::init_2d_domain(*domain); });
}

KIVRAN_EXPORT void KDMORPHOLOGY(const logical4* setup_call, const logical4* start_call, const logical4* skip_call,
                                const logical4* wet, const logical4* boundary, const real* h, const real* u,
                                const real* v, real* zh, real* zc, real* zu, real* zv, const std::int32_t* nxp,
                                const std::int32_t* nyp, const std::int32_t* i_first, const std::int32_t* j_first,
                                const std::int32_t* i_last, const std::int32_t* j_last, const real* cell_size,
                                const real* cell_size_j, const real* cell_size_i, const real* /*spare22*/,
                                const real* dt, const logical4* face_depth_max, const real* face_depth_factor,
                                const real* /*spare26*/, const real* /*spare27*/, const std::int32_t* /*spare28*/,
                                const real* /*spare29*/, const real* /*spare30*/, const real* /*spare31*/,
                                const real* /*spare32*/, real* a, std::int32_t* ia, logical4* /*l*/, double* /*d*/,
                                char* /*c*/, const std::int32_t* domain, std::size_t /*c_len*/) {
  export_guarded([&] {
    // Arrays go in as the caller's own pointers and scalars as copies. The bed arrays zh, zc, zu
    // and zv are writable, so a change made through f lands directly in the caller's memory, while
    // h, u and v are read-only.
    mor::StepFields f;
    // The wet and boundary masks stay arrays of 4-byte logicals; only single flags are turned into
    // bool with is_true, so code reading the masks has to convert each element itself.
    f.wet = wet;
    f.boundary = boundary;
    f.h = h;
    f.u = u;
    f.v = v;
    f.zh = zh;
    f.zc = zc;
    f.zu = zu;
    f.zv = zv;
    f.nxp = *nxp;
    f.nyp = *nyp;
    f.i_first = *i_first;
    f.j_first = *j_first;
    f.i_last = *i_last;
    f.j_last = *j_last;
    f.cell_size = *cell_size;
    f.cell_size_j = *cell_size_j;
    f.cell_size_i = *cell_size_i;
    f.dt = *dt;
    f.face_depth_max = is_true(*face_depth_max);
    f.face_depth_factor = *face_depth_factor;
    // The three call flags travel beside f, and a and ia are passed whole with the domain number,
    // unlike the exports here that take the domain's slices first.
    mor::kdmorphology(is_true(*setup_call), is_true(*start_call), is_true(*skip_call), f, a, ia, *domain);
  });
}

KIVRAN_EXPORT void KDMOR_WRGUXF_WRITE_HEADER(const char* name, std::size_t name_len) {
  // The string is built from pointer and length, so no terminating zero is needed and trailing
  // blanks are kept: a name padded to 8 characters arrives as 8 characters.
  export_guarded([&] { mor::write_dat_header(std::string(name, name_len)); });
}

KIVRAN_EXPORT void KDMOR_WRGUXF_DAT_FLAGS(const std::int32_t* domain, const std::int32_t* domain_count,
                                          const double* time, const double* gauge_level,
                                          const std::int32_t* skip_code, const std::int32_t* code,
                                          const logical4* wet, const real* zc, const real* level,
                                          const std::int32_t* nxp, const std::int32_t* /*nyp*/,
                                          const std::int32_t* first_i, const std::int32_t* first_j,
                                          const std::int32_t* last_i, const std::int32_t* last_j, real* /*a*/,
                                          std::int32_t* /*ia*/, logical4* /*l*/, double* /*d*/, char* /*c*/,
                                          std::size_t /*c_len*/) {
  export_guarded([&] {
    // The grid arrays are borrowed as pointers for the length of the call, and the index limits
    // and times are copied. Of the two grid sizes only nxp is handed on.
    mor::DatFlagsCall k;
    k.domain = *domain;
    k.domain_count = *domain_count;
    k.time = *time;
    k.gauge_level = *gauge_level;
    k.skip_code = *skip_code;
    k.code = code;
    k.wet = wet;
    k.zc = zc;
    k.level = level;
    k.nxp = *nxp;
    k.first_i = *first_i;
    k.first_j = *first_j;
    k.last_i = *last_i;
    k.last_j = *last_j;
    mor::write_dat_flags(k);
  });
}

KIVRAN_EXPORT void KDMOR_WRGUXF_DAT_RESULTS(const std::int32_t* domain, const std::int32_t* domain_count,
                                            const std::int32_t* node_count, const double* /*time*/,
                                            const logical4* morphology_on, const std::int32_t* /*nxp*/,
                                            const std::int32_t* /*nyp*/, const std::int32_t* first_i,
                                            const std::int32_t* first_j, const std::int32_t* last_i,
                                            const std::int32_t* last_j, const std::int32_t* node_i,
                                            const std::int32_t* node_j, const std::int32_t* /*node_list_3*/, real* a,
                                            std::int32_t* ia, logical4* /*l*/, double* /*d*/, char* /*c*/,
                                            std::size_t /*c_len*/) {
  export_guarded([&] {
    mor::DatResultsCall k;
    k.domain = *domain;
    k.domain_count = *domain_count;
    k.morphology = is_true(*morphology_on);
    k.first_i = *first_i;
    k.first_j = *first_j;
    k.last_i = *last_i;
    k.last_j = *last_j;
    // A zero or negative count becomes an empty list. Cast directly, -1 would turn into a huge
    // unsigned length and the spans would run far past the arrays.
    const std::size_t n = *node_count > 0 ? static_cast<std::size_t>(*node_count) : 0;
    // Both spans look at the caller's arrays without copying and share one length, so entry k of
    // node_i always has its partner in node_j.
    k.node_i = std::span<const std::int32_t>(node_i, n);
    k.node_j = std::span<const std::int32_t>(node_j, n);
    mor::DomainSlices s;
    if (k.morphology) s = mor::domain_slices(k.domain, a, ia);
    // With morphology off, s is still passed but holds only its default state, so k.morphology has
    // to be consulted before the slices are used.
    mor::write_dat_results(k, s);
  });
}

KIVRAN_EXPORT void KDMOR_WRGUXF_CLOSE() {
  // Neither this export nor those for flags and results receives a file name or handle, so
  // whatever ties them to the header call is kept inside the module.
  export_guarded([] { mor::write_dat_end(); });
}

}  // extern "C"
