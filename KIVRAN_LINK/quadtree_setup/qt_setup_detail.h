#pragma once
// Helpers shared by the set-up's own sources.

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "control_passes/block_grammar.h"
#include "core/messages.h"
#include "gis/gis_object.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::quadtree_setup {

// A numbered message (with a detail line and a location when given), then the end of the run.
[[noreturn]] void setup_fatal(std::string_view line1, std::string_view detail = {},
                              double x = core::kNoLocation, double y = core::kNoLocation);
// A numbered message that lets the run go on.
void setup_message(std::string_view line1, std::string_view detail = {});

// To the nearest integer, halves away from zero.
inline double nint(double v) { return std::round(v); }

// Stops the run with ERROR 2818 when nesting level `level`'s grid of n by m cells (worked out
// in floating point, so a grid beyond any integer is caught before it is cast) has more
// cells than the mesh can number.
void check_level_size(int level, double n, double m);

// Calls fn(x1, y1, x2, y2) for each edge of each ring (rings as the GIS reader gives regions).
void for_each_edge(const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<int>& part_ends,
                   const std::function<void(double, double, double, double)>& fn);

// The block grammar of the quadtree set-up's control files, with the suffixes of their
// misplaced END IF messages and the file named by the unbalanced-blocks message.
control_passes::BlockGrammarPolicy quadtree_file_policy(std::string_view no_level,
                                                        std::string_view wrong_level,
                                                        std::string_view unbalanced);
// Reads the file open on `unit` (its includes joined to `folder`) and hands every command
// that the grammar leaves to `fn`; the control files' include stack is handed back after.
void walk_file(int unit, const std::string& folder, int log_unit,
               const control_passes::BlockGrammarPolicy& policy,
               const std::function<void(control_passes::CommandLine&)>& fn);

// The largest object the set-up reads, in vertices.
inline constexpr int kMaxObjectVertices = 500000;
// The coordinate areas through which a layer's objects are read: made at the layer's first
// object, held by the layer's reader and gone with it.
struct ObjectVertices {
  std::vector<double> x, y;
};
// The coordinate groups of the object just typed, each with the object's part list; with
// `keep` false they are read past and none is returned.
std::vector<QtNestPolygon> read_object_members(int id, gis::GisObject& obj, bool keep, ObjectVertices& work);

void write_domain_rectangle(int layer, int domain, int polygon, int level);
void make_domain(int d, int parent, std::array<double, 4> box);

}  // namespace kivran::quadtree_setup
