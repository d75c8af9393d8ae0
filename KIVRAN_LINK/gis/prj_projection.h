#pragma once
// Projection records parsed from one line of a .prj file (well-known text), and the
// property-by-property comparison that decides whether two projections are the same.

#include <string>
#include <string_view>
#include <vector>

namespace kivran::gis {

inline constexpr int kPrjTextLength = 1000;   // characters of the line that are scanned
inline constexpr int kPrjClauseLength = 100;  // characters of one clause's content
inline constexpr double kPrjValueTolerance = 1.0e-5;

struct PrjParam {
  std::string name = "NONE";
  int n_values = 0;
  bool loaded = false;
  std::vector<double> values;
};

struct PrjDatum {
  std::string name = "NONE";
  PrjParam spheroid;
};

struct PrjGeogcs {
  std::string name = "NONE";
  PrjDatum datum;
  PrjParam primem;
  PrjParam unit;  // angular unit
};

struct PrjFile {
  std::string name = "NONE";  // PROJCS name, quotes kept
  PrjGeogcs geogcs;
  PrjParam projection;
  int n_parameters = 0;
  std::vector<PrjParam> parameters;
  PrjParam unit;  // linear unit
  bool loaded = false;
};

// prjInitialise: every name "NONE", no values, n parameters with blank names.
void prjInitialise(int n, PrjFile& prj);
void prjRelease(PrjFile& prj);
void prjParamRelease(PrjParam& p);

// prjReadProjection: parses one .prj line into a freshly initialised record; returns the
// number of parameters. A geographic-only line (GEOGCS at the top) fills the geographic
// system, so that two different geographic systems do not compare equal.
int prjReadProjection(std::string_view text, PrjFile& prj);
// Stores one clause by its keyword; in_geographic selects the angular unit for UNIT.
void prjStoreProperty(std::string_view keyword, std::string_view content, bool in_geographic,
                      int parameter_index, PrjFile& prj);
// Reads "name,v1,v2,..." into the property. Ends the run on a clause read twice or one
// whose values are not numbers.
void prjReadProperty(std::string_view content, PrjParam& p);

bool prjParamEqual(const PrjParam& a, const PrjParam& b);
// a is the reference (the model's projection); parameter order does not matter.
bool prjEqual(const PrjFile& a, const PrjFile& b);

}  // namespace kivran::gis
