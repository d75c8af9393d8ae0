#pragma once
// MapInfo style clauses of the check layers. A layer's two clauses are written after every
// object of a MapInfo layer and stay in force until a writer replaces them; shapefile
// layers ignore them. Colours are 24-bit RGB values written as decimal integers.

#include <string>
#include <string_view>

namespace kivran::gis_objects {

inline constexpr int kColourBlack = 0;
inline constexpr int kColourRed = 16711680;
inline constexpr int kColourMagenta = 16711935;
inline constexpr int kColourWhite = 16777215;

// Sets the layer's first and second style clause (blank for none).
void set_layer_style(int gis_id, std::string_view clause_1, std::string_view clause_2 = {});
// Sets the first clause only, leaving the second as it stands.
void set_layer_style_1(int gis_id, std::string_view clause_1);

// A colour right-justified in 8 columns, as the per-object random colours are written.
std::string colour8(int colour);
// "    Pen (<width>,<pattern>," + colour in 8 columns + ")".
std::string pen_clause(int width, int pattern, int colour);
// "    Brush (<pattern>," + colour in 8 columns + ")".
std::string brush_clause(int pattern, int colour);

// The style of a variable Z shape on its check layer: a point's symbol by the sign of its
// change (beyond a millimetre), a side's pen by the sign.
std::string variable_z_style(bool point, double dz);

// The nearest colour to r * 16777215 (halves away from zero) for r in [0, 1].
int colour_from_unit(double r);
// Uniform numbers in [0, 1) for the random colours; a fixed-seed generator unless a
// source is installed (tests install a sequence).
using UniformSource = double (*)();
UniformSource set_uniform_source(UniformSource fn);  // returns the previous one
double next_uniform();
int random_colour();
// Starts the generator's sequence again, so that every run draws the same colours.
void restart_random_colours();

}  // namespace kivran::gis_objects
