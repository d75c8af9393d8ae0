#pragma once
// One GIS object as the layer readers deliver it and the writers take it, and the
// module-wide buffers that travel with it: the coordinates of the object being written
// and its attribute record text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kivran::gis {

inline constexpr int kMaxObjectParts = 10000;     // entries of ir
inline constexpr int kMaxShpParts = 9999;         // one entry is kept for the closing total
inline constexpr int kMaxGisVertices = 100000;    // capacity of GisCoords
inline constexpr int kMaxRecordText = 1000;       // gis_record_text
inline constexpr int kMaxRecordTextLarge = 100000;

struct GisObject {
  bool is_none = false;
  bool is_point = false;
  bool is_line = false;
  bool is_pline = false;
  bool is_pline_multiple = false;
  bool is_region = false;
  bool is_ellipse = false;
  bool is_rect = false;
  bool is_roundrect = false;
  bool spare = false;
  bool is_arc = false;
  bool has_center = false;
  bool is_text = false;
  bool is_multipoint = false;
  bool coords_read = false;
  int n_sections = 1;
  int nr = 1;
  // 1-based like the layouts it describes: ir[1] .. ir[kMaxObjectParts]; ir[0] unused.
  std::vector<int> ir = std::vector<int>(kMaxObjectParts + 1, 0);
  std::string type_name;  // at most 24 characters, stored trimmed

  GisObject() { ir[1] = 1; }
};

// gisInitialiseObject: clears the type flags and counts; coords_read is left alone.
void gisInitialiseObject(GisObject& obj);

// The coordinates of the object to be written (gis_coords), 1-based.
struct GisCoords {
  int vertex_count = 0;
  std::vector<double> x = std::vector<double>(kMaxGisVertices + 1, 0.0);
  std::vector<double> y = std::vector<double>(kMaxGisVertices + 1, 0.0);
};
GisCoords& gis_coords();

// The attribute record of the object being written, as its .mid line.
std::string& gis_record_text();
std::string& gis_record_text_large();

// gisCompactObjectParts: region read layout (rings each followed by one extra slot,
// ir(k) = last vertex of ring k) to write layout (ir(k) = first vertex of part k).
void gisCompactObjectParts(GisObject& obj);

// The kind of an object written from n vertices: a point, a line of two vertices, else a
// polyline.
void gis_set_vertex_kind(GisObject& obj, bool point, std::size_t n);

// ---- objects and records by layer id ----------------------------------------------------
// Writing: per object gisWriteObject, then exactly one gisWriteRecord (or ...Large).
void gisWriteObject(int id, GisObject& obj);
void gisWriteRecord(int id, const GisObject& obj);
void gisWriteRecordLarge(int id, const GisObject& obj);

// Reading: per object gisObjectType, then gisReadObject n_sections times (read_coords
// false to skip), then gisReadRecord; until gisObjectType returns false or the layer's
// end-of-data flag is set. Vertex k of a group goes to x[k-1], y[k-1].
bool gisObjectType(int id, GisObject& obj);
void gisReadObject(int id, GisObject& obj, std::span<double> x, std::span<double> y, int max_points,
                   int& n_points, double& x_centre, double& y_centre, double& angle,
                   double& length, bool read_coords);
bool gisReadRecord(int id, const GisObject& obj, std::string& record, std::size_t record_length);

// The next object of a layer being read and its record (record_length characters, blank
// where the record cannot be read, which has_record then says): false at the layer's end or
// at an object that cannot be read. Its n_sections groups are still to be read.
bool gis_next_object(int id, GisObject& obj, std::string& record, std::size_t record_length, bool& has_record);

// The next point object of a layer being read, its record and its point: other objects,
// and points whose record cannot be read, are read past. False at the layer's end.
bool gis_next_point(int id, GisObject& obj, std::string& record, std::size_t record_length, double& x, double& y);

// The shapefile shape-type name of a code 0..32 ("Unknown" for the unused codes).
std::string shape_type_name(int code);

}  // namespace kivran::gis
