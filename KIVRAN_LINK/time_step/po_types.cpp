/*
 * Answers questions about a location type by looking it up in one constant table. Codes and names
 * feed headers and file names, while the category, partner type and output flag decide how the
 * writer groups types and which of them get their own file. User-defined types are not in the
 * table: their code is computed from the number, and the other lookups fall through to the
 * defaults for an unlisted type.
 */
#include "time_step/po_types.h"

#include <array>

#include "core/numbers.h"
#include "core/text.h"

namespace kivran::time_step {

namespace {

enum Category { kPoint, kLine, kRegion };

struct PoType {
  std::int32_t type;
  std::string_view code;
  std::string_view name;
  Category category;
  // Must be entered on both rows of a pair, 10 naming 15 and 15 naming 10, since lookups start
  // from either side; 0 means no partner.
  std::int32_t same_kind;
  bool own_output;
};

// Keep the size equal to the number of rows: spare elements would be zero-filled and make find(0)
// succeed.
constexpr std::array<PoType, 34> kTypes{{
    {10, "H ", "Water Level", kPoint, 15, true},
    {11, "G ", "Gauge Level", kPoint, 0, true},
    {12, "HU", "U/S Structure Water Level", kLine, 0, true},
    {13, "HD", "D/S Structure Water Level", kLine, 0, true},
    {15, "H ", "Water Level", kPoint, 10, true},
    {16, "D ", "Depth", kPoint, 17, true},
    {17, "D ", "Depth", kPoint, 16, true},
    {18, "H#", "RL Level", kPoint, 0, false},
    {20, "V ", "Velocity", kPoint, 26, true},
    {21, "VX", "X-Vel", kPoint, 0, true},
    {22, "VY", "Y-Vel", kPoint, 0, true},
    {23, "Vu", "u-Vel", kPoint, 0, true},
    {24, "Vv", "v-Vel", kPoint, 0, true},
    {25, "VA", "Flow Direction", kPoint, 0, true},
    {26, "V ", "Velocity", kPoint, 20, true},
    {30, "Q ", "Flow", kLine, 0, true},
    {31, "QX", "X-Flow", kLine, 0, true},
    {32, "QY", "Y-Flow", kLine, 0, true},
    {35, "QI", "Integral Flow", kLine, 0, true},
    {36, "QA", "Flow Area", kLine, 0, true},
    {37, "QS", "Structure Flow", kLine, 0, true},
    {38, "Q#", "RL Flow", kLine, 0, false},
    {40, "W ", "Wind", kPoint, 0, true},
    {41, "WX", "X-Wind", kPoint, 0, true},
    {42, "WY", "Y-Wind", kPoint, 0, true},
    {50, "FI", "Flow into Region", kRegion, 0, true},
    {51, "FO", "Flow out of Region", kRegion, 0, true},
    {52, "VL", "Volume", kRegion, 0, true},
    {53, "HA", "Average Water Level", kRegion, 0, true},
    {54, "HM", "Max Water Level", kRegion, 0, true},
    {55, "SS", "Sink/Source", kRegion, 0, true},
    {56, "RV", "RL Volume", kPoint, 0, false},
    {60, "HU", "U/S Structure Water Level", kLine, 0, true},
    {61, "HD", "D/S Structure Water Level", kLine, 0, true},
}};

const PoType* find(std::int32_t type) {
  for (const PoType& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

bool user_defined(std::int32_t type) { return type >= kPoUserFirst && type <= kPoUserLast; }

std::string user_code(std::int32_t type) {
  // Type 1007 gives UD07 and type 1123 gives UD123.
  return "UD" + std::string(core::trim(core::int_to_text_zero_padded(type - 1000, 2)));
}

}  // namespace

std::string po_type_code(std::int32_t type) {
  if (user_defined(type)) return user_code(type);
  const PoType* t = find(type);
  return t ? std::string(t->code) : std::string(2, ' ');
}

std::string po_type_name(std::string_view prefix, std::int32_t type) {
  std::string name(prefix);
  if (user_defined(type)) {
    name += user_code(type);
  } else if (const PoType* t = find(type)) {
    // An unlisted type adds nothing, which leaves just the padded prefix.
    name += t->name;
  }
  return core::pad(name, kPoTypeNameWidth);
}

std::string_view po_plot_category(std::int32_t type) {
  const PoType* t = find(type);
  const Category c = t ? t->category : kPoint;
  return c == kLine ? "2D Line " : (c == kRegion ? "2D Region " : "2D Point ");
}

bool po_type_has_own_output(std::int32_t type) {
  const PoType* t = find(type);
  // The null case lets user-defined types have their own files.
  return t == nullptr || t->own_output;
}

std::int32_t po_same_kind(std::int32_t type) {
  const PoType* t = find(type);
  return t ? t->same_kind : 0;
}

bool po_type_matches(std::int32_t type, std::int32_t requested) {
  // Type 10 matches requests for 10 and for 15. Pass a positive request: 0 would also match types
  // that have no partner.
  return type == requested || (type != 0 && po_same_kind(type) == requested);
}

}  // namespace kivran::time_step
