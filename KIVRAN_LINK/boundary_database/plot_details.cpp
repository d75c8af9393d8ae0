// Plot details: formatted plot files by name, numbered ones by kind and number ("HQ#12"),
// unformatted ones by name.

#include "boundary_database/plot_details.h"

#include <algorithm>

#include "boundary_database/bc_1d_services.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "structure_hydraulics/jolda_abort.h"
#include "structure_hydraulics/plot_readers.h"

namespace kivran::boundary_database {

namespace {

Bc1dServices g_services;

bool holds(const std::string& text, std::string_view marker) { return text.find(marker) != std::string::npos; }

}  // namespace

Bc1dServices& bc_1d_services() { return g_services; }
void Bc1dServices::reset() { *this = Bc1dServices{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

void jolda_abort(std::string_view text) { structure_hydraulics::jolda_abort(text); }

void pltdet(const std::string& file, const std::string& detail, std::span<real> x, std::span<real> y, int limit,
            int& count) {
  const std::string name(core::trim_right(file));
  std::string d = detail.substr(0, std::min(detail.size(), kPlotDetailLength));
  d.resize(kPlotDetailLength, ' ');
  bool exists = false;
  std::int32_t n = count;
  const auto done = [&] { count = static_cast<int>(n); };
  // A plot is named by its first ten columns; a numbered plot's kind by two. The kind of
  // file is read from its own name, not from the folders it sits in.
  const std::string own = core::file_name_part(name);
  if (holds(own, "P_") || holds(own, ".p_f")) {
    structure_hydraulics::read_plot_file(name, d, 10, x, y, limit, n, exists);
    return done();
  }
  if (holds(own, "I_") || holds(own, ".jcf") || holds(own, "J_") || holds(own, ".jef")) {
    const std::size_t hash = d.find('#');
    // The kind needs two characters before "#" and the number at least one column after.
    if (hash == std::string::npos || hash < 2 || hash + 1 >= kPlotDetailLength) {
      core::console_line("WARNING - Require # deliminator, pltdet");
      return;
    }
    // The number field is five columns; blanks in it are ignored.
    const std::string field = core::str_remove_blanks(d.substr(hash + 1, 5));
    std::int64_t number = 0;
    if (!field.empty() && (!core::parse_int(field, number) || number < INT32_MIN || number > INT32_MAX)) {
      core::console_line("ERRORs reading pdet, readxy");
      return;
    }
    structure_hydraulics::find_plot_in_file(name, d.substr(hash - 2, 2), 2, static_cast<std::int32_t>(number), x,
                                            y, limit, n, exists);
    return done();
  }
  if (holds(own, "U_")) {
    structure_hydraulics::rdunfd(name, d, x, y, limit, n, exists);
    return done();
  }
  core::console_line("ERRORs - Can't recognise " + name);
  core::console_line("         Must be J_/I_/P_/U_file (Unix)");
  core::console_line("         or must be .jef/.jcf/.p_f file (PC)");
  core::gis_exits();
}

}  // namespace kivran::boundary_database
