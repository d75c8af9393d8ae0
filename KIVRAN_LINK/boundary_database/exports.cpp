// The boundary database lookup as the engine library exports it: every argument by
// pointer, text lengths at the end in the order of the texts, no exception across the
// library boundary.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "boundary_database/bc_database.h"
#include "boundary_database/zq_interface.h"
#include "core/export_guard.h"
#include "kivran/export.h"
#include "kivran/real.h"

using kivran::logical4;
using kivran::real;

using kivran::core::export_guarded;
using kivran::core::export_text_in;
using kivran::core::export_text_out;

extern "C" {

// Bridges callers that pass everything by pointer to the C++ routines for boundary tables and
// interface files. Each export copies its inputs into C++ strings, numbers and flags, calls one
// routine, and then writes back the results the caller may see. Number arrays are passed as views
// of the caller's own memory, so values land there without a copy back. Texts have no terminator
// to rely on: each is read and written with the length given at the end of the argument list. The
// work runs inside export_guarded, and the pointers to single numbers and flags must be valid.
KIVRAN_EXPORT void EXTRACTBOUNDARYFROMDATABASE(
    std::int32_t* bc_counter, char* description, std::int32_t* check_unit, char* bc_type, logical4* is_1d,
    const char* node_id, const char* bc_label, char* bc_name, const char* database_file, const char* event_texts,
    const char* event_values, std::int32_t* event_count, real* column_1, real* column_2, real* column_3,
    real* column_4, std::int32_t* value_count, std::int32_t* capacity, std::int32_t* column_count, char* sub_type,
    char* extra_text, logical4* size_only, logical4* error_flag, logical4* zero_before, logical4* zero_after,
    logical4* sequential, std::int32_t* database_unit, logical4* use_cache, std::int32_t* log_unit,
    std::size_t description_len, std::size_t bc_type_len, std::size_t node_id_len, std::size_t bc_label_len,
    std::size_t bc_name_len, std::size_t database_file_len, std::size_t event_texts_len,
    std::size_t event_values_len, std::size_t sub_type_len, std::size_t extra_text_len) {
  export_guarded([&] {
    namespace bd = kivran::boundary_database;
    bd::BoundaryCall c;
    c.bc_counter = *bc_counter;
    c.description = export_text_in(description, description_len);
    c.check_unit = *check_unit;
    c.bc_type = export_text_in(bc_type, bc_type_len);
    c.is_1d = kivran::is_true(*is_1d);
    c.node_id = export_text_in(node_id, node_id_len);
    c.bc_label = export_text_in(bc_label, bc_label_len);
    c.bc_name = export_text_in(bc_name, bc_name_len);
    c.database_file = export_text_in(database_file, database_file_len);
    // A negative count is treated as no events, so the loop below doesn't run.
    const int n_events = std::max(*event_count, 0);
    for (int k = 0; k < n_events; ++k) {
      // The texts lie end to end in one block, each taking the full fixed length. With a length of
      // 50, the third text (k = 2) begins at character 100.
      c.event_texts.push_back(export_text_in(event_texts + static_cast<std::size_t>(k) * event_texts_len, event_texts_len));
      c.event_values.push_back(
          export_text_in(event_values + static_cast<std::size_t>(k) * event_values_len, event_values_len));
    }
    // Capacity is held at zero or above before it becomes an unsigned length; a negative value
    // converted directly would turn into a huge one.
    const std::size_t cap = static_cast<std::size_t>(std::max(*capacity, 0));
    real* cols[4] = {column_1, column_2, column_3, column_4};
    // A column the caller leaves out as a null pointer becomes an empty view. The others are views
    // of capacity elements over the caller's arrays, which must therefore be at least that long.
    for (std::size_t i = 0; i < 4; ++i)
      c.column[i] = cols[i] == nullptr ? std::span<real>() : std::span<real>(cols[i], cap);
    // Counts, texts and flags go in with the caller's present values, because several of them are
    // results as well and are written back after the call.
    c.value_count = *value_count;
    c.capacity = *capacity;
    c.column_count = *column_count;
    c.sub_type = export_text_in(sub_type, sub_type_len);
    c.extra_text = export_text_in(extra_text, extra_text_len);
    c.size_only = kivran::is_true(*size_only);
    c.error_flag = kivran::is_true(*error_flag);
    c.zero_before = kivran::is_true(*zero_before);
    c.zero_after = kivran::is_true(*zero_after);
    c.sequential = kivran::is_true(*sequential);
    c.database_unit = *database_unit;
    c.use_cache = kivran::is_true(*use_cache);
    c.log_unit = *log_unit;

    // Everything above must be filled in before this call, and the results are copied back only
    // once it has returned.
    bd::extract_boundary_from_database(c);

    *bc_counter = c.bc_counter;
    // Texts are written back only where the parameter isn't const. The node, label, database file
    // and event texts stay as the caller passed them.
    export_text_out(c.description, description, description_len);
    export_text_out(c.bc_type, bc_type, bc_type_len);
    export_text_out(c.bc_name, bc_name, bc_name_len);
    export_text_out(c.sub_type, sub_type, sub_type_len);
    export_text_out(c.extra_text, extra_text, extra_text_len);
    *value_count = c.value_count;
    *column_count = c.column_count;
    // The flag can be raised here but not cleared. When the call ends without an error the
    // caller's variable isn't touched, so a caller can pass one flag through several calls and
    // test it at the end.
    if (c.error_flag) *error_flag = kivran::kTrue4;
    *sequential = kivran::to_logical4(c.sequential);
    *database_unit = c.database_unit;
  });
}

// Flow hydrographs of an interface file of the outside drainage package: the step count
// only, the series of one named location, or the series of every location.
KIVRAN_EXPORT void ZQREADSWMMINTFILE(const char* file_name, logical4* all_locations, char* location_names,
                                     real* times, real* values, std::int32_t* max_steps,
                                     std::int32_t* max_locations, std::int32_t* step_count,
                                     std::int32_t* location_count, logical4* found, logical4* size_only,
                                     std::size_t file_name_len, std::size_t location_names_len) {
  // Three ways of use share this body: with size set only the step count comes back, with all
  // unset one named series is read, and with all set every location is read together with its
  // name.
  export_guarded([&] {
    namespace bd = kivran::boundary_database;
    const bool all = kivran::is_true(*all_locations);
    const bool size = kivran::is_true(*size_only);
    const std::size_t n_steps = static_cast<std::size_t>(std::max(*max_steps, 0));
    // For a single location there is one name, and it is an input. For all locations there is room
    // for max_locations names, which start out empty and are results.
    const std::size_t n_names = all ? static_cast<std::size_t>(std::max(*max_locations, 0)) : 1;
    std::vector<std::string> names(n_names);
    if (!all && location_names != nullptr) names[0] = export_text_in(location_names, location_names_len);
    bool was_found = kivran::is_true(*found);
    int steps = *step_count;
    int locations = *location_count;
    // A sizing call passes views of length zero, so the value arrays need no room. Otherwise
    // values must hold the steps of every location: 100 steps for 4 locations take 400 elements,
    // against 100 for a single one.
    bd::zq_read_swmm_int_file(export_text_in(file_name, file_name_len), all, names,
                              std::span<real>(times, size ? 0 : n_steps),
                              std::span<real>(values, size ? 0 : n_steps * (all ? n_names : 1)),
                              *max_steps, *max_locations, steps, locations, was_found, size);
    *step_count = steps;
    // A sizing call leaves location_count, found and the names as the caller had them.
    if (size) return;
    *location_count = locations;
    if (!all) {
      // Written only when it changed, so a caller's own true stays as it was given.
      if (was_found != kivran::is_true(*found)) *found = kivran::to_logical4(was_found);
      return;
    }
    // A negative step count returns no names; location_count has already been written by then.
    if (steps < 0) return;
    // Bounded by both the locations reported and the names there was room for, so a file with more
    // locations than max_locations doesn't write past the caller's name block.
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(locations, 0)) && i < n_names; ++i)
      export_text_out(names[i], location_names + i * location_names_len, location_names_len);
  });
}

}  // extern "C"
