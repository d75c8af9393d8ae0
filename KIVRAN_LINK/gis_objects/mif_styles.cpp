/*
 * Builds MapInfo pen, brush and symbol clauses and stores them in the layer table, where they stay
 * until replaced. Random colours come from one shared generator, or from an installed source that
 * takes its place.
 */
#include "gis_objects/mif_styles.h"

#include <cmath>
#include <random>

#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

constexpr std::mt19937::result_type kColourSeed = 12345u;
UniformSource g_source = nullptr;
std::mt19937 g_colour_engine(kColourSeed);

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

}  // namespace

void set_layer_style(int gis_id, std::string_view clause_1, std::string_view clause_2) {
  gis::MifRecord& mif = gis::gis_layer_table()[gis_id].mif;
  mif.style1 = std::string(clause_1);
  mif.style2 = std::string(clause_2);
}

void set_layer_style_1(int gis_id, std::string_view clause_1) {
  gis::gis_layer_table()[gis_id].mif.style1 = std::string(clause_1);
}

std::string colour8(int colour) { return core::pad_left(int_text(colour), 8); }

// Width 1, pattern 2 and black give "Pen (1,2,       0)" after four blanks.
std::string pen_clause(int width, int pattern, int colour) {
  return gis::cat({"    Pen (", int_text(width), ",", int_text(pattern), ",", colour8(colour), ")"});
}

std::string brush_clause(int pattern, int colour) {
  return gis::cat({"    Brush (", int_text(pattern), ",", colour8(colour), ")"});
}

// r must lie in [0, 1] to give a valid colour; 0.5 gives 8388607.5, which rounds to 8388608.
int colour_from_unit(double r) { return static_cast<int>(std::lround(r * kColourWhite)); }

// The generator is not reseeded: once the source is removed, its sequence goes on where it
// stopped.
UniformSource set_uniform_source(UniformSource fn) {
  UniformSource previous = g_source;
  g_source = fn;
  return previous;
}

double next_uniform() {
  if (g_source) return g_source();
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  return dist(g_colour_engine);
}

void restart_random_colours() { g_colour_engine.seed(kColourSeed); }

// Exists for its initialiser, which registers the reset at program start.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  restart_random_colours();
  g_source = nullptr;
});

int random_colour() { return colour_from_unit(next_uniform()); }

std::string variable_z_style(bool point, double dz) {
  // Exactly 0.001 or -0.001 still gets the third symbol; a side has no such band, and a change of
  // 0 takes the pen for a rise.
  if (point)
    return dz > 0.001    ? "    Symbol (43,16744448,14,\"MapInfo Symbols\",17,0)"
           : dz < -0.001 ? "    Symbol (44,65280,14,\"MapInfo Symbols\",17,0)"
                         : "    Symbol (51,12632256,8,\"MapInfo Symbols\",16,0)";
  return dz >= 0 ? "    Pen (3,66,16744448)" : "    Pen (3,66,65280)";
}

}  // namespace kivran::gis_objects
