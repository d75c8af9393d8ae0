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
#include "core/text.h"
#include "kivran/module_reset.h"
#include "structure_hydraulics/jolda_abort.h"
#include "structure_hydraulics/plot_readers.h"

namespace kivran::boundary_database {

namespace {

void formatted_plot_file(const std::string& file, const std::string& detail, const std::string&, std::span<real> x,
                         std::span<real> y, int limit, int& count, bool& exists) {
  structure_hydraulics::read_plot_file(file, detail, 10, x, y, limit, count, exists);
}

void numbered_plot_file(const std::string& file, const std::string& kind, const std::string&, int number,
                        std::span<real> x, std::span<real> y, int limit, int& count, bool& exists) {
  structure_hydraulics::find_plot_in_file(file, kind, 2, number, x, y, limit, count, exists);
}

void unformatted_plot_file(const std::string& file, const std::string& detail, std::span<real> x, std::span<real> y,
                           int limit, int& count, bool& exists) {
  structure_hydraulics::rdunfd(file, detail, x, y, limit, count, exists);
}

Bc1dServices own_services() {
  Bc1dServices s;
  s.read_plot_file = &formatted_plot_file;
  s.find_plot_in_file = &numbered_plot_file;
  s.rdunfd = &unformatted_plot_file;
  return s;
}

Bc1dServices g_services = own_services();

bool holds(const std::string& text, std::string_view marker) { return text.find(marker) != std::string::npos; }

}  // namespace

Bc1dServices& bc_1d_services() { return g_services; }
void Bc1dServices::reset() { *this = own_services(); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

void jolda_abort(std::string_view text) { structure_hydraulics::jolda_abort(text); }

void pltdet(const std::string& file, const std::string& detail, std::span<real> x, std::span<real> y, int limit,
            int& count) {
  const std::string name(core::trim_right(file));
  std::string d = detail.substr(0, std::min(detail.size(), kPlotDetailLength));
  d.resize(kPlotDetailLength, ' ');
  bool exists = false;
  if (holds(name, "P_") || holds(name, ".p_f")) {
    core::need(g_services.read_plot_file, "Legacy formatted plot files are")(name, d, "(a10)", x, y, limit, count, exists);
    return;
  }
  if (holds(name, "I_") || holds(name, ".jcf") || holds(name, "J_") || holds(name, ".jef")) {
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
    core::need(g_services.find_plot_in_file, "Legacy numbered plot files are")(
        name, d.substr(hash - 2, 2), "(a2)", static_cast<int>(number), x, y, limit, count, exists);
    return;
  }
  if (holds(name, "U_")) {
    core::need(g_services.rdunfd, "Legacy unformatted plot files are")(name, d, x, y, limit, count, exists);
    return;
  }
  core::console_line("ERRORs - Can't recognise " + name);
  core::console_line("         Must be J_/I_/P_/U_file (Unix)");
  core::console_line("         or must be .jef/.jcf/.p_f file (PC)");
  core::gis_exits();
}

}  // namespace kivran::boundary_database
