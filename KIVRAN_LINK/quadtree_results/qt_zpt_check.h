#pragma once
// The elevation check of the quadtree mesh before it goes to its solver: every ZC, ZU, ZV
// and ZH that is not a number or lies outside the Zpt range is reported at its element, and
// the lowest and highest elevation are returned.

#include <cstdint>
#include <string>

namespace kivran::quadtree_results {

// `class_word` ("ERROR" or "WARNING", blank-padded) begins every message; `reports` is raised
// by one per message, `lowest` and `highest` take every number checked (the caller starts
// them at 1e30 and -1e30), `error` is set at a report under ERROR and never cleared.
void ortis_check_zpt_range(const std::string& class_word, double lower, double upper, std::int32_t& reports,
                           double& lowest, double& highest, bool& error);

}  // namespace kivran::quadtree_results
