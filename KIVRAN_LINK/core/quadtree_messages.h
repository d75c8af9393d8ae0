#pragma once
// The two numbered messages every quadtree stage shares, composed once: a feature the
// quadtree does not take yet (2815: one of the outputs, geometry inputs, boundaries or modules,
// named by the caller) and a failure to hold its working memory (2800). Inline, so that each
// stage places, levels and ends the run as it always has.

#include <string>
#include <string_view>

namespace kivran::core {

// "ERROR 2815 - <what>" ("WARNING 2815 - <what>" when the run goes on without the feature).
inline std::string quadtree_unsupported(std::string_view what, bool warning = false) {
  return std::string(warning ? "WARNING" : "ERROR") + " 2815 - " + std::string(what);
}

// "ERROR 2800 - Unable to allocate temporary memory for <purpose>."
inline std::string quadtree_memory_fault(std::string_view purpose) {
  return "ERROR 2800 - Unable to allocate temporary memory for " + std::string(purpose) + ".";
}

}  // namespace kivran::core
