#pragma once
// Small MapInfo layers for the 1D layer reader tests: points, lines, polylines and regions
// with their attribute records, written as a .mif/.mid pair.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kivran::testing {

struct MifObject {
  enum Kind { point, line, pline, region, text } kind = point;
  std::vector<std::pair<double, double>> v;  // a region's ring without its closing vertex
  std::string record;
};

// `columns` are the lines after "Columns n", one per column.
inline void write_mif_layer(const std::filesystem::path& mif, const std::vector<std::string>& columns,
                            const std::vector<MifObject>& objects) {
  std::filesystem::create_directories(mif.parent_path());
  std::ofstream m(mif, std::ios::binary), d(std::filesystem::path(mif).replace_extension(".mid"), std::ios::binary);
  m << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
  for (const std::string& c : columns) m << "  " << c << "\n";
  m << "Data\n\n";
  for (const MifObject& o : objects) {
    switch (o.kind) {
      case MifObject::point:
        m << "Point " << o.v[0].first << " " << o.v[0].second << "\n";
        break;
      case MifObject::line:
        m << "Line " << o.v[0].first << " " << o.v[0].second << " " << o.v[1].first << " " << o.v[1].second << "\n";
        break;
      case MifObject::pline:
        m << "Pline " << o.v.size() << "\n";
        for (const auto& p : o.v) m << p.first << " " << p.second << "\n";
        break;
      case MifObject::region:
        m << "Region 1\n  " << o.v.size() + 1 << "\n";
        for (const auto& p : o.v) m << p.first << " " << p.second << "\n";
        m << o.v[0].first << " " << o.v[0].second << "\n";
        break;
      case MifObject::text:
        m << "Text \"T\"\n  " << o.v[0].first << " " << o.v[0].second << " " << o.v[0].first + 1 << " "
          << o.v[0].second + 1 << "\n";
        break;
    }
    d << o.record << "\n";
  }
}

}  // namespace kivran::testing
