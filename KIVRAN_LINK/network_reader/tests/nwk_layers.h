/*
 * Turns features built in memory into a MIF/MID file pair. The column functions give the schema,
 * nwk_line and nwk_point build the features, and write_gis_layer joins the two. Geometry goes to
 * the .mif and attributes to the .mid, matched only by order, so each feature adds one object and
 * one row. A value's key is its column position, so a key beyond the chosen columns is not
 * written.
 */
#pragma once
// Small 1d_nwk and 1d_pit layers written as MapInfo files for the network reader's tests:
// lines and points with the attributes a test names, every other attribute at its empty
// value (inverts unset).

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "network_reader_test.h"

namespace kivran::testing {

struct NwkFeature {
  std::vector<std::pair<double, double>> points;  // one point: a point object
  std::map<int, std::string> values;              // attribute number (1-based) -> value
};

// The network layer's attribute columns, 20 or 30 of them (or fewer, to break it).
inline std::vector<std::pair<std::string, char>> nwk_columns(int n) {
  static const std::vector<std::pair<std::string, char>> all = {
      {"ID", 't'},         {"Type", 't'},        {"Ignore", 't'},     {"UCS", 't'},        {"Len_or_ANA", 'r'},
      {"n_or_n_F", 'r'},   {"US_Invert", 'r'},   {"DS_Invert", 'r'},  {"Form_Loss", 'r'},  {"pBlockage", 't'},
      {"Inlet_Type", 't'}, {"Conn_2D", 't'},     {"Conn_No", 'i'},    {"Width_or_Dia", 'r'}, {"Height_or_WF", 'r'},
      {"Number_of", 'i'},  {"Height_Cont", 'r'}, {"Width_Cont", 'r'}, {"Entry_Loss", 'r'}, {"Exit_Loss", 'r'},
      {"eS1", 't'},        {"eS2", 't'},         {"eN1", 'r'},        {"eN2", 'r'},        {"eN3", 'r'},
      {"eN4", 'r'},        {"eN5", 'r'},         {"eN6", 'r'},        {"eN7", 'r'},        {"eN8", 'r'}};
  // Requires n from 0 to 30, as the range end is not checked; 20 ends at Exit_Loss and 30 adds the
  // eS and eN columns.
  return {all.begin(), all.begin() + n};
}
inline std::vector<std::pair<std::string, char>> pit_columns(int n) {
  // The order sets the attribute numbers, which differ from the network layer's: Conn_2D is 8 here
  // and 12 there, and pBlockage is numeric here.
  static const std::vector<std::pair<std::string, char>> all = {
      {"ID", 't'},     {"Type", 't'},   {"VP_Network", 'i'}, {"Inlet_Type", 't'}, {"VP_1", 'r'}, {"VP_2", 'r'},
      {"Width", 'r'},  {"Conn_2D", 't'}, {"Conn_No", 'i'},   {"pBlockage", 'r'},  {"Number_of", 'r'}};
  return {all.begin(), all.begin() + n};
}

inline void write_gis_layer(const fs::path& p, const std::vector<std::pair<std::string, char>>& columns,
                            const std::vector<NwkFeature>& features) {
  std::ostringstream mif, mid;
  // The default six digits would round a coordinate such as 1234567.25 to 1.23457e+06.
  mif.precision(12);
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
  for (const auto& [name, kind] : columns)
    mif << "  " << name << (kind == 't' ? " Char(50)" : kind == 'i' ? " Integer" : " Float") << "\n";
  mif << "Data\n\n";
  for (const NwkFeature& f : features) {
    if (f.points.size() == 1) {
      mif << "Point " << f.points[0].first << " " << f.points[0].second << "\n";
    } else if (f.points.size() == 2) {
      mif << "Line " << f.points[0].first << " " << f.points[0].second << " " << f.points[1].first << " "
          << f.points[1].second << "\n";
    } else {
      mif << "Pline " << f.points.size() << "\n";
      for (const auto& [x, y] : f.points) mif << x << " " << y << "\n";
    }
    // Walks the columns rather than the values, so every row has a field for each column.
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const int number = static_cast<int>(k) + 1;
      const auto it = f.values.find(number);
      const bool text = columns[k].second == 't';
      std::string v = it != f.values.end() ? it->second : "";
      // An empty string given for a number counts as absent. With no values set, US_Invert becomes
      // -99999 and Form_Loss 0, while text stays an empty quoted field.
      if (v.empty() && !text) v = (columns[k].first.find("Invert") != std::string::npos) ? "-99999" : "0";
      mid << (k ? "," : "") << (text ? "\"" + v + "\"" : v);
    }
    mid << "\n";
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // function returns.
  std::ofstream(p, std::ios::binary) << mif.str();
  fs::path m = p;
  std::ofstream(m.replace_extension(".mid"), std::ios::binary) << mid.str();
}

// A line with its ID and type.
inline NwkFeature nwk_line(std::string id, std::string type, std::vector<std::pair<double, double>> points,
                           std::map<int, std::string> more = {}) {
  // Overwrites any entries 1 and 2 passed in more.
  more[1] = std::move(id);
  more[2] = std::move(type);
  return {std::move(points), std::move(more)};
}
inline NwkFeature nwk_point(std::string id, std::string type, double x, double y, std::map<int, std::string> more = {}) {
  return nwk_line(std::move(id), std::move(type), {{x, y}}, std::move(more));
}

}  // namespace kivran::testing
