/*
 * Builds and serves a compact lookup from each 1D node to the HX and SX list positions that name
 * it in each 2D domain. A sizing pass raises the largest counts, the allocation lays down zeroed
 * offsets, and the limit check then fills one domain by a counting sort: counts, running sums,
 * positions. rows() hands out views into those arrays, and empty ones until the allocation has
 * succeeded. All functions work on one module-wide index, and the sizing has to come before the
 * fill, which stops the run on a count above the recorded largest.
 */
#include "network_setup/link_index.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"

namespace kivran::network_setup {
namespace {

LinkIndex g_index;

// The constant exists only for its initialiser, which registers the reset at start-up; the index
// above it is already constructed by then.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_index.reset(); });

// Callers have no return after it: past a failed allocation or an exceeded limit they would go on
// to use the arrays.
[[noreturn]] void fail(const std::string& text) {
  core::post_message(1, text);
  gis::gisExits();
}

// Node n of an entry, or 0 where the entry names no node of the index.
std::int32_t node_of(std::int32_t entry, std::int32_t node_count) {
  // The sign is dropped, so -7 and 7 both name node 7.
  const std::int32_t n = std::abs(entry);
  return n >= 1 && n <= node_count ? n : 0;
}

// Per node the count of entries naming it, in one pass over the list (counts[0] unused).
void count_entries(std::span<const std::int32_t> list, std::int32_t node_count, std::vector<std::int32_t>& counts) {
  counts.assign(static_cast<std::size_t>(node_count) + 1, 0);
  for (const std::int32_t e : list)
    if (const std::int32_t n = node_of(e, node_count); n > 0) ++counts[static_cast<std::size_t>(n)];
}

std::int32_t largest(const std::vector<std::int32_t>& counts) {
  return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

void limit_exceeded(const char* number, const char* kind, std::int32_t limit) {
  fail(std::string("ERROR ") + number + " - Exceeded limit of " + std::string(core::trim(core::int_to_text(limit))) + " " + kind +
       " cells connected to a single 1D node. Increase using MAXIMUM 2D CELLS LINKED TO A 1D NODE ==");
}

// Counting sort of one list into the slots of its nodes: `start` gets the offset of each
// node's slots (stride columns per node, column `col`), `cells` the 1-based positions in
// ascending order. Returns the largest count, for the caller's limit.
void place(std::span<const std::int32_t> list, std::int32_t node_count, int stride, int col,
           const std::vector<std::int64_t>& start, std::vector<std::int64_t>& next, std::vector<std::int32_t>& cells) {
  for (std::size_t j = 0; j < list.size(); ++j) {
    const std::int32_t n = node_of(list[j], node_count);
    if (n == 0) continue;
    const std::size_t slot =
        core::index0(n) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(col);
    // A cursor starts at -1 and jumps to its slot's first offset when the first entry arrives;
    // after that it only grows. A list {5, -7, 5} gives node 5 the positions 1 and 3 and node 7
    // the position 2.
    if (next[slot] < start[slot]) next[slot] = start[slot];
    cells[static_cast<std::size_t>(next[slot]++)] = static_cast<std::int32_t>(j + 1);
  }
}

}  // namespace

LinkIndex& link_index() { return g_index; }

// The spans point into the index's own vectors, so they hold only until the domain is filled again
// or the index is freed or reset.
NodeLinkRows LinkIndex::rows(std::int32_t node, std::int32_t domain) const {
  NodeLinkRows r;
  if (!allocated || node < 1 || node > node_count || domain < 1 ||
      static_cast<std::size_t>(domain) > domains.size())
    return r;
  const DomainLinkRows& d = core::at1(domains, domain);
  if (d.hx_start.empty()) return r;
  const std::size_t n = core::index0(node);
  for (std::size_t k = 0; k < 3; ++k) {
    // Node 2 in the second column has n = 1 and k = 1 and reads offsets 4 and 5. The last column
    // of the last node reads element 3N, the closing total, hence the one extra offset.
    const std::int64_t a = d.hx_start[3 * n + k], b = d.hx_start[3 * n + k + 1];
    r.hx[k] = std::span<const std::int32_t>(d.hx_cells).subspan(static_cast<std::size_t>(a),
                                                                static_cast<std::size_t>(b - a));
  }
  const std::int64_t a = d.sx_start[n], b = d.sx_start[n + 1];
  r.sx = std::span<const std::int32_t>(d.sx_cells).subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
  return r;
}

// The sizing pass only raises the maxima, so without this a new sizing would keep the largest
// counts of earlier lists.
void reset_link_counts() {
  g_index.max_hx_per_node = 0;
  g_index.max_sx_per_node = 0;
}

void fill_link_index(std::int32_t node_count, const DomainLinkLists& lists) {
  if (node_count <= 0) return;
  std::vector<std::int32_t> counts;
  count_entries(lists.sx, node_count, counts);
  g_index.max_sx_per_node = std::max(g_index.max_sx_per_node, largest(counts));
  // Columns are counted apart, as the fill checks them: a node named three times in one column and
  // twice in another records 3, not 5.
  for (const auto& column : lists.hx) {
    count_entries(column, node_count, counts);
    g_index.max_hx_per_node = std::max(g_index.max_hx_per_node, largest(counts));
  }
}

void alloc_hx_sx_link_index(int log_unit, std::int32_t node_count, std::int32_t domain_count) {
  core::write_console_and_log(log_unit, "Allocating memory for HX and SX 1D/2D link indexing...");
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  try {
    g_index.domains.assign(static_cast<std::size_t>(std::max(domain_count, 0)), DomainLinkRows{});
    for (DomainLinkRows& d : g_index.domains) {
      // All-zero offsets make every row empty until its domain is filled.
      d.hx_start.assign(3 * n + 1, 0);
      d.sx_start.assign(n + 1, 0);
    }
  } catch (const std::bad_alloc&) {
    g_index.domains.clear();
    fail("ERROR 2601 - Could not allocate memory for HX and SX 1D/2D link indexing.");
  }
  // Set only once every domain has its offsets, since rows() and the fill test the flag before
  // touching the arrays.
  g_index.node_count = std::max(node_count, 0);
  g_index.allocated = true;
}

void check_link_limits(std::int32_t node_count, std::int32_t domain, const DomainLinkLists& lists) {
  if (!g_index.allocated || domain < 1 || static_cast<std::size_t>(domain) > g_index.domains.size()) return;
  // The offsets were sized for the allocated node count, so a larger count passed here must not
  // reach past them.
  const std::int32_t n_nodes = std::min(node_count, g_index.node_count);
  DomainLinkRows& d = core::at1(g_index.domains, domain);
  const std::size_t n = static_cast<std::size_t>(std::max(n_nodes, 0));
  try {
    // Offsets from the counts per node and column; the limits are checked on the counts.
    std::vector<std::int32_t> counts;
    std::fill(d.hx_start.begin(), d.hx_start.end(), 0);
    for (std::size_t k = 0; k < 3; ++k) {
      count_entries(lists.hx[k], n_nodes, counts);
      if (largest(counts) > g_index.max_hx_per_node) limit_exceeded("2680", "HX", g_index.max_hx_per_node);
      // Each count goes one element beyond its slot so that the running sum turns it into a start:
      // counts 2, 0, 1 for node 1 become offsets 0, 2, 2, 3.
      for (std::size_t m = 1; m <= n; ++m) d.hx_start[3 * (m - 1) + k + 1] = counts[m];
    }
    for (std::size_t p = 1; p < d.hx_start.size(); ++p) d.hx_start[p] += d.hx_start[p - 1];
    count_entries(lists.sx, n_nodes, counts);
    if (largest(counts) > g_index.max_sx_per_node) limit_exceeded("2681", "SX", g_index.max_sx_per_node);
    std::fill(d.sx_start.begin(), d.sx_start.end(), 0);
    for (std::size_t m = 1; m <= n; ++m) d.sx_start[m] = counts[m];
    for (std::size_t p = 1; p < d.sx_start.size(); ++p) d.sx_start[p] += d.sx_start[p - 1];
    // The last offset is the total of entries that name a node, which can be fewer than the lists
    // hold.
    d.hx_cells.assign(static_cast<std::size_t>(d.hx_start.empty() ? 0 : d.hx_start.back()), 0);
    d.sx_cells.assign(static_cast<std::size_t>(d.sx_start.empty() ? 0 : d.sx_start.back()), 0);
    std::vector<std::int64_t> next(d.hx_start.size(), -1);
    for (int k = 0; k < 3; ++k) place(lists.hx[static_cast<std::size_t>(k)], n_nodes, 3, k, d.hx_start, next, d.hx_cells);
    // SX has its own offsets, so the cursors left by the HX columns cannot serve here.
    next.assign(d.sx_start.size(), -1);
    place(lists.sx, n_nodes, 1, 0, d.sx_start, next, d.sx_cells);
  } catch (const std::bad_alloc&) {
    fail("ERROR 2601 - Could not allocate memory for HX and SX 1D/2D link indexing.");
  }
}

void alloc_x1d_link_index(int log_unit, std::int32_t x1d_node_count) {
  core::write_console_and_log(log_unit, "Allocating memory for X1D scheme 1D/2D link indexing...");
  try {
    g_index.x1d_link_node.assign(static_cast<std::size_t>(std::max(x1d_node_count, 0)), 0);
  } catch (const std::bad_alloc&) {
    fail("ERROR 2601 - Could not allocate memory for X1D scheme 1D/2D link indexing.");
  }
  g_index.x1d_allocated = true;
}

void free_link_index(int log_unit) {
  // A repeated call neither logs nor frees. The largest counts and the external scheme's map are
  // left as they are.
  if (!g_index.allocated) return;
  core::write_console_and_log(log_unit, "Deallocating memory for 1D/2D link indexing...");
  g_index.domains = {};
  g_index.node_count = 0;
  g_index.allocated = false;
}

void free_x1d_link_index(int log_unit) {
  if (!g_index.x1d_allocated) return;
  core::write_console_and_log(log_unit, "Deallocating memory for X1D scheme 1D/2D link indexing...");
  g_index.x1d_link_node = {};
  g_index.x1d_allocated = false;
}

}  // namespace kivran::network_setup
