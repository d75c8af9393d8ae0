#pragma once
// Z shape routes: the route table of named evacuation routes with their cut-off types and
// values, and the elevation that a bridge route carries to its elements.

#include <string>
#include <string_view>

namespace kivran::elevation {

struct ReaderCall;

// What count mode found beyond the route and cell counts: the most cut-off values of one
// route, which sizes the cut-off slots of read mode.
struct RouteCountFigures {
  int max_cut_offs = 0;
  void reset() { *this = RouteCountFigures{}; }
};
RouteCountFigures& route_count_figures();

// The type code of a Cut_Off_Type text: 1 depth, 2 hazard, 3 velocity, 4 energy, -99 none.
int route_cut_off_type_code(std::string_view type);

// The route section of one route line object: finds or creates its route (count or read
// mode) and keeps its index in rc.ko.route.
void route_object(ReaderCall& rc, const std::string& name, std::string type, std::string values);

// The route options of Shape_Options (BRIDGE; refuses the lowering options and ADD with a
// raise option).
void route_options(ReaderCall& rc);

// The stored elevation of the current segment at (u, v) for a bridge route: -99999 out of
// reach.
double bridge_value_from_segment(const ReaderCall& rc, double u, double v);

}  // namespace kivran::elevation
