/*
 * Declares the C entry points through which a host program sets up morphology, reads each domain's
 * control file, runs the computation and writes results. Most calls that deal with a domain carry
 * the same five work arrays, a, ia, l, d and c, one for each element type, and these are writable,
 * while the describing arguments are pointers to const. The unmangled names carry no type
 * information, so a caller that differs in the order or width of an argument still links and then
 * reads wrong memory.
 */
#pragma once
// The morphology library's C interface as the engine calls it: every argument by address,
// reals of the build's width unless 8 bytes are named, logicals as 4-byte integers, each
// text followed after all other arguments by its length.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

extern "C" {

using kivran::logical4;
using kivran::real;

// Seven texts are passed, with logicals between them. Their lengths follow in the same order as
// the texts, skipping the logicals. All lengths have one type, so the compiler cannot notice two
// that are swapped.
KIVRAN_EXPORT void KDMOR_INITIALISE_S1(const char* control_file, const char* output_base, const char* log_base,
                                       const logical4* save_date_check, const char* save_date_extension,
                                       const logical4* save_date_is_error, const char* check_base,
                                       const char* projection_file, const char* projection_text,
                                       const logical4* projection_is_error, std::size_t control_file_len,
                                       std::size_t output_base_len, std::size_t log_base_len,
                                       std::size_t save_date_extension_len, std::size_t check_base_len,
                                       std::size_t projection_file_len, std::size_t projection_text_len);

// The five next_ arguments are writable 64-bit integers, matching by type the work arrays a, ia,
// l, d and c of the other calls. The caller must pass variables that may be changed.
KIVRAN_EXPORT void KDMOR_SETUP_S2(const logical4* morphology_on, const std::int32_t* domain, const std::int32_t* nxp,
                                  const std::int32_t* nyp, std::int64_t* next_real, std::int64_t* next_integer,
                                  std::int64_t* next_logical, std::int64_t* next_real8, std::int64_t* next_text);

// From mcf_file to origin_y the arguments stand in the order of the fields of McfDomain. The size
// along j comes before the size along i, and both are 8-byte reals, so exchanging them compiles
// without complaint.
KIVRAN_EXPORT void KDMOR_RDINPF(const char* mcf_file, const std::int32_t* domain, const std::int32_t* domain_count,
                                const std::int32_t* nxp, const std::int32_t* nyp, const std::int32_t* last_i,
                                const std::int32_t* last_j, const std::int32_t* cells_i, const std::int32_t* cells_j,
                                const std::int32_t* offset_i, const std::int32_t* offset_j, const double* cell_size_j,
                                const double* cell_size_i, const double* angle, const double* origin_x,
                                const double* origin_y, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                                std::size_t mcf_file_len, std::size_t c_len);

// The spare arguments hold a position in the list. A caller still has to pass them, or the two
// counts behind them would be taken from the wrong places.
KIVRAN_EXPORT void KDMOR_INITIALISE_S2(const std::int32_t* gauge_domain, const double* cutoff_depth,
                                       const std::int32_t* spare1, const std::int32_t* spare2,
                                       const std::int32_t* dat_value_count, const std::int32_t* dat_flag_count);

// The code and zc arrays are read-only here. The origin and the cell sizes are 8-byte reals, while
// zc has the build's width.
KIVRAN_EXPORT void KDMOR_WRMIFF(const std::int32_t* domain, const std::int32_t* domain_count,
                                const logical4* morphology_on, const std::int32_t* code, const real* zc,
                                const std::int32_t* nxp, const std::int32_t* nyp, const std::int32_t* first_i,
                                const std::int32_t* first_j, const std::int32_t* last_i, const std::int32_t* last_j,
                                const std::int32_t* offset_i, const std::int32_t* offset_j, const double* origin_x,
                                const double* origin_y, const double* cell_a, const double* cell_b, real* a,
                                std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

// Takes just the domain number, so whatever else it needs about the domain must already be held by
// the library when it is called.
KIVRAN_EXPORT void KDMOR_INIT_2D_DOMAIN(const std::int32_t* domain);

// The flags, h, u and v are read-only, while zh, zc, zu and zv can be changed in place along with
// the work arrays. Cell sizes and dt have the build's real width here, unlike the 8-byte sizes
// taken by KDMOR_RDINPF. The domain number stands after the work arrays, not first, and the spare
// arguments must be passed to keep the later ones in position.
KIVRAN_EXPORT void KDMORPHOLOGY(const logical4* setup_call, const logical4* start_call, const logical4* skip_call,
                                const logical4* wet, const logical4* boundary, const real* h, const real* u,
                                const real* v, real* zh, real* zc, real* zu, real* zv, const std::int32_t* nxp,
                                const std::int32_t* nyp, const std::int32_t* i_first, const std::int32_t* j_first,
                                const std::int32_t* i_last, const std::int32_t* j_last, const real* cell_size,
                                const real* cell_size_j, const real* cell_size_i, const real* spare22, const real* dt,
                                const logical4* face_depth_max, const real* face_depth_factor, const real* spare26,
                                const real* spare27, const std::int32_t* spare28, const real* spare29,
                                const real* spare30, const real* spare31, const real* spare32, real* a,
                                std::int32_t* ia, logical4* l, double* d, char* c, const std::int32_t* domain,
                                std::size_t c_len);

KIVRAN_EXPORT void KDMOR_WRGUXF_WRITE_HEADER(const char* name, std::size_t name_len);

// Two widths meet in this list: time and gauge_level are 8-byte reals, but zc and level follow the
// build's width. In a single precision build, passing one kind for the other misreads the values.
KIVRAN_EXPORT void KDMOR_WRGUXF_DAT_FLAGS(const std::int32_t* domain, const std::int32_t* domain_count,
                                          const double* time, const double* gauge_level,
                                          const std::int32_t* skip_code, const std::int32_t* code,
                                          const logical4* wet, const real* zc, const real* level,
                                          const std::int32_t* nxp, const std::int32_t* nyp,
                                          const std::int32_t* first_i, const std::int32_t* first_j,
                                          const std::int32_t* last_i, const std::int32_t* last_j, real* a,
                                          std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

// The node arguments are read-only integer arrays or counts, and time is an 8-byte real. As in the
// other calls, c_len is the length belonging to c and comes last.
KIVRAN_EXPORT void KDMOR_WRGUXF_DAT_RESULTS(const std::int32_t* domain, const std::int32_t* domain_count,
                                            const std::int32_t* node_count, const double* time,
                                            const logical4* morphology_on, const std::int32_t* nxp,
                                            const std::int32_t* nyp, const std::int32_t* first_i,
                                            const std::int32_t* first_j, const std::int32_t* last_i,
                                            const std::int32_t* last_j, const std::int32_t* node_i,
                                            const std::int32_t* node_j, const std::int32_t* node_list_3, real* a,
                                            std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

// Has no arguments, so it can act just on what the library itself holds from earlier calls.
KIVRAN_EXPORT void KDMOR_WRGUXF_CLOSE();

}  // extern "C"
