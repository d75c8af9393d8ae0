#include "elevation/mesh_2dm_cards.h"

#include "core/text.h"

namespace kivran::elevation {

namespace {

bool starts_with_card(std::string_view line, std::string_view keyword) {
  return line.size() >= keyword.size() && core::str_equal_nocase(line.substr(0, keyword.size()), keyword);
}

}  // namespace

Mesh2dmCard mesh_2dm_card(std::string_view line) {
  if (starts_with_card(line, "E3T")) return Mesh2dmCard::triangle;
  if (starts_with_card(line, "E4Q")) return Mesh2dmCard::quad;
  for (const std::string_view bad : {"E6T", "E8Q", "E9Q"})
    if (starts_with_card(line, bad)) return Mesh2dmCard::unsupported_element;
  if (starts_with_card(line, "ND")) return Mesh2dmCard::node;
  if (starts_with_card(line, "NS")) return Mesh2dmCard::nodestring;
  return Mesh2dmCard::other;
}

bool is_mesh_2dm_header(std::string_view line) { return starts_with_card(line, "MESH2D"); }

int mesh_2dm_corners(Mesh2dmCard card) {
  return card == Mesh2dmCard::triangle ? 3 : card == Mesh2dmCard::quad ? 4 : 0;
}

int mesh_2dm_triangles(Mesh2dmCard card) {
  return card == Mesh2dmCard::triangle ? 1 : card == Mesh2dmCard::quad ? 2 : 0;
}

std::string mesh_2dm_unsupported(std::string_view line) {
  std::string key(line.substr(0, 3));
  for (char& ch : key) ch = core::to_upper_ascii(ch);
  return "ERROR 2300 - Element type " + key + " not yet supported.";
}

}  // namespace kivran::elevation
