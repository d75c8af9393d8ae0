// The blockage matrix file: title lines, a header of category labels, then one line per
// event (AEP or ARI, or "PMF" last) with a blockage per category.

#include "boundary_database/blockage_matrix.h"

#include <cmath>

#include "boundary_database/bc_detail.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::boundary_database {

namespace {

// Reads a blockage matrix, turns the event labels into recurrence intervals in years and keeps the
// result in one shared object. read_blockage_matrix loads all lines, locates the header and data,
// fills a local matrix, and then derives and checks the intervals before reporting them. The
// shared object is replaced as the last step and is reached through blockage_matrix(). The
// registered reset puts it back to an empty matrix.
BlockageMatrix g_matrix;

using detail::fatal;


// The cut is made before the trim, so blanks at the front use up part of the 50 characters.
std::string cut50(std::string_view s) { return std::string(core::trim(s.substr(0, std::min<std::size_t>(50, s.size())))); }

[[noreturn]] void bad_line(const std::string& line) {
  fatal("ERROR 1610 - Reading from Blockage matrix file. Line:", line);
}

}  // namespace

BlockageMatrix& blockage_matrix() { return g_matrix; }

// The constant exists so that its initializer runs at start-up and registers the reset. g_matrix
// is defined above it in the same file and is therefore constructed first.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_matrix.reset(); });

// Works in two passes: the first stores labels and blockages as written, the second gives each
// event its interval. Faults go to fatal, which does not return, so later steps can rely on the
// earlier checks.
void read_blockage_matrix(const std::string& file, int log_unit, const BlockageSettings& settings) {
  const std::string name(core::trim(file));
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Processing Blockage blockage matrix file: " + name);
  core::write_console_and_log(log_unit, settings.aep_mode ? "Using \"Blockage Return Period == AEP\""
                                                          : "Using \"Blockage Return Period == ARI\"");
  int unit = 0;
  core::open_unit(unit, "I ", name, 80);
  std::vector<std::string> lines;
  std::string line;
  // The loop ends at the end of the file or when the unit has no open file. The latter leaves no
  // lines, which is then reported as a file without values.
  while (core::UnitFile* f = core::unit_file(unit)) {
    if (!f->read_line(line)) break;
    if (line.size() > 1000) line.resize(1000);
    lines.push_back(line);
  }
  core::close_unit(unit);

  // Titles and the header are told from data by their start: the first line that begins with a
  // number is taken as the first event.
  std::size_t first = 0;
  while (first < lines.size() && !core::starts_with_number(lines[first])) ++first;
  if (first == lines.size())
    fatal("ERROR 1604 - Reached end of file, " + name + ", whilst looking for values in first column.");
  const int n_numbers = core::count_numbers_in_text(lines[first]);
  if (n_numbers < 3) fatal("ERROR 1605 - Expecting at least three columns of data in matrix file.");
  // One of the numbers is the event itself. A first line of 10, 5, 20, 40 has four numbers and so
  // three categories; the minimum of three numbers means at least two categories.
  const int n_cat = n_numbers - 1;
  if (n_cat > kMaxBlockageCategories)
    fatal("ERROR 1606 - Number of blockage categories exceeds maximum of: " +
          std::string(core::trim(core::int_to_text(kMaxBlockageCategories))));

  BlockageMatrix m;
  m.category_count = n_cat;
  // The header is the line above the first data line; a file that opens with data uses that
  // line for both and its events start on the next line.
  const std::size_t header = first == 0 ? 0 : first - 1;
  const std::vector<std::string> head = core::quoted_list_items(lines[header]);
  if (static_cast<int>(head.size()) < n_cat + 1) bad_line(lines[header]);
  // Item 0 heads the event column and is left out, so category c takes item c.
  for (int c = 1; c <= n_cat; ++c) m.category_labels.push_back(cut50(head[static_cast<std::size_t>(c)]));

  // There is no end marker: every line below the header must be an event with at least n_cat + 1
  // items, and items beyond that are ignored.
  for (std::size_t k = header + 1; k < lines.size(); ++k) {
    const std::vector<std::string> items = core::quoted_list_items(lines[k]);
    if (static_cast<int>(items.size()) < n_cat + 1) bad_line(lines[k]);
    // The table holds a fixed number of events; more would overrun it.
    if (m.event_count == kMaxBlockageEvents)
      fatal("ERROR 1629 - Number of events in blockage matrix exceeds maximum of: " +
            std::string(core::trim(core::int_to_text(kMaxBlockageEvents))));
    // Raised before the values are stored because value() counts events from 1. The table reserves
    // kMaxBlockageEvents places per category, so event 2 of category 3 goes to index (3 - 1) * 100
    // + 2 - 1 = 201.
    ++m.event_count;
    m.event_labels.push_back(cut50(items[0]));
    for (int c = 1; c <= n_cat; ++c) {
      double v = 0;
      if (!core::parse_real(core::trim(items[static_cast<std::size_t>(c)]), v)) bad_line(lines[k]);
      m.value(m.event_count, c) = v;
    }
  }

  for (int r = 1; r <= m.event_count; ++r) {
    const std::string& label = core::at1(m.event_labels, r);
    double ari = 0;
    if (core::str_contains_nocase(label, "PMF")) {
      core::write_console_and_log(log_unit, "");
      core::write_console_and_log(log_unit, "Found PMF in matrix.");
      if (r != m.event_count) fatal("ERROR 1607 - Expecting PMF to be last entry in matrix.");
      // Written as a negated comparison so that a value that is not a number is refused as well.
      if (!(settings.pmf_ari > 0.001))
        fatal("ERROR 1608 - PMF defined in matrix but has not been assigned an ARI with \"Blockage PMF ARI == \"");
      ari = settings.pmf_ari;
    } else {
      double v = 0;
      // Each line below the header became exactly one event, so event r was read from lines[header
      // + r].
      if (!core::parse_real(core::trim(label), v)) bad_line(lines[header + static_cast<std::size_t>(r)]);
      if (settings.aep_mode) {
        // The ARI of an AEP of 0 or 100 per cent or beyond is no number.
        if (!(v > 0 && v < 100))
          fatal("ERROR 1621 - AEP must be greater than 0 and less than 100 (per cent) in Blockage matrix file. "
                "Value: " + core::format_shortest(v));
        // An AEP of 1 per cent gives -1 / ln(0.99), about 99.5 years, and 50 per cent gives about
        // 1.44 years.
        ari = -1.0 / std::log(1.0 - v / 100.0);
      } else {
        ari = v;
      }
    }
    m.event_ari.push_back(ari);
  }
  // Equal neighbours are refused too. In AEP mode the percentages must therefore fall down the
  // file, 50 before 1, and a PMF interval must exceed that of the event above it.
  for (int r = 2; r <= m.event_count; ++r) {
    const double prev = m.event_ari[static_cast<std::size_t>(r - 2)];
    const double cur = core::at1(m.event_ari, r);
    if (!(prev < cur))
      fatal("ERROR 1609 - ARI / AEP data not in ascending order of event magnitude.",
            "Values: " + std::string(core::trim(core::real_to_text(static_cast<real>(cur)))) + " and " +
                std::string(core::trim(core::real_to_text(static_cast<real>(prev)))));
  }

  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Found " + std::string(core::trim(core::int_to_text(m.event_count))) +
                                            (settings.aep_mode ? " AEP values and " : " ARI values and ") +
                                            std::string(core::trim(core::int_to_text(n_cat))) +
                                            " blockage categories in matrix.");
  std::string head_line = "Category";
  for (const auto& l : m.category_labels) head_line += "," + l;
  core::write_console_and_log(log_unit, head_line);
  for (int r = 1; r <= m.event_count; ++r) {
    const double ari = core::at1(m.event_ari, r);
    // In AEP mode the stored interval is turned back into a percentage for the report: 99.5 years
    // shows as about 1.0.
    std::string row = detail::fixed(settings.aep_mode ? (1.0 - std::exp(-1.0 / ari)) * 100.0 : ari, 10, 1);
    for (int c = 1; c <= n_cat; ++c) row += detail::fixed(m.value(r, c), 10, 1);
    core::write_console_and_log(log_unit, std::string(core::trim(row)));
  }
  // Moved in after all checks, so the shared matrix never holds part of one that failed.
  g_matrix = std::move(m);
}

}  // namespace kivran::boundary_database
