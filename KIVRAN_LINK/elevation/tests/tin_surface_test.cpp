// The TIN reader through Read TIN Zpt of a .kgc: the plane z = 0.1x + 0.2y + 5 in four
// formats onto a turned grid, the option rules of one point with their check objects, and
// malformed files of every format.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elevation/tin_apply.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis/mif_header.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

// Global coordinates run to about 2000 and the plane to over 500, so a single-precision build
// loses far more digits than a double one. The looser limit stays well below the 2.0 step that the
// ADD test must tell apart.
constexpr double kTol = sizeof(real) == 8 ? 1e-6 : 2e-2;
// Has to agree with the number in the Set Zpt line that read_tin writes. 1.25 is exact in binary,
// and the plane is about 505 at the grid origin, so a point the TIN missed cannot pass for one it
// set.
constexpr double kBefore = 1.25;  // every elevation before the TIN

// Takes global x and y, not the grid frame's u and v: a reader that mixed up the frames or swapped
// the axes would get other values.
double plane(double x, double y) { return 0.1 * x + 0.2 * y + 5.0; }

// The TIN covers u 12..93 and v 7..78 of the grid frame as 3 by 3 points, 8 triangles;
// point P(r, c) is number 3r + c + 1. No element point lies on a triangle edge.
constexpr double kU[3] = {12, 53, 93};
// Element points stand at multiples of 5 in u and v, and none of these six offsets is one. That
// keeps the points off the outline, so check_plane may use strict comparisons. Other offsets must
// keep this for the triangle diagonals too.
constexpr double kV[3] = {7, 41, 78};

// A position in global coordinates with its elevation, as the TIN files hold it.
struct Pt {
  double x, y, z;
};

class TinTest : public KgcTest {
 protected:
  // The layer state, the services and the TIN state are global and would carry over from one test
  // to the next, so they are reset here. The reader is hooked in after the services are reset,
  // since the reset would otherwise undo it.
  void SetUp() override {
    KgcTest::SetUp();
    // The grid spans u 0..120 and v 0..100, wider than the TIN on all four sides, so there are
    // points outside it that have to keep their elevation.
    gc::domain_2d().set_grid(1000, 2000, 30, 10, 10, 12);  // 10 rows along v, 12 columns along u
    // Sized from nx and ny, so it has to follow set_grid.
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
    el::tin_xf_state().reset();
    gc::kgc_layer_services().read_tin_surface = &el::read_tin_surface;
  }

  // Turns a grid-frame position into global coordinates, with r picking v and c picking u, both
  // from 0. P(0, 0) has u 12 and v 7: x = 1000 + 10.392 - 3.5 = 1006.892, y = 2000 + 6 + 6.062 =
  // 2012.062, and z = 508.102.
  static Pt point(int r, int c) {
    const gc::Domain2D& d = gc::domain_2d();
    const double u = kU[c], v = kV[r];
    const double x = d.x0 + u * std::cos(d.angle) - v * std::sin(d.angle);
    const double y = d.y0 + u * std::sin(d.angle) + v * std::cos(d.angle);
    return {x, y, plane(x, y)};
  }
  // LandXML lists a point as northing, easting, elevation, hence the switch that puts y first.
  static std::string xyz(const Pt& p, bool northing_first = false) {
    std::ostringstream s;
    // The stream's default of six digits would write 2012.062 as 2012.06, an error that would
    // reach the elevations compared with kTol.
    s.precision(12);
    if (northing_first)
      s << p.y << " " << p.x << " " << p.z;
    else
      s << p.x << " " << p.y << " " << p.z;
    return s.str();
  }
  // Triangles of cell (r, c) of the 3 by 3 points, as point numbers.
  static std::array<std::array<int, 3>, 2> cell_triangles(int r, int c) {
    // a and b lie on row r, d and e above them on the next row, and both triangles share the
    // diagonal a-e. Cell (1, 1) gives 5 6 9 and 5 9 8.
    const int a = 3 * r + c + 1, b = a + 1, d = a + 3, e = a + 4;
    return {{{a, b, e}, {a, e, d}}};
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before a run reads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
  // The options are joined straight onto the command word, so they need their own leading space,
  // as in " ADD". Setting all elevations first gives the untouched points a known value.
  void read_tin(const std::string& name, const std::string& options = "") {
    run_kgc("Set Zpt == 1.25\nRead TIN Zpt" + options + " == " + name + "\n");
  }

  // Every element point inside the TIN has the plane's value, every other one is unchanged;
  // returns the number inside.
  int check_plane() {
    // Works out from the TIN's outline alone which points should have changed, without relying on
    // what the reader reports. EXPECT_NEAR does not stop the loop, so one run lists all wrong
    // points with their kind: 1 centre, 2 u-face, 3 v-face, 4 corner.
    const gc::Domain2D& d = gc::domain_2d();
    int inside = 0;
    for (int kind = 1; kind <= 4; ++kind) {
      const gc::RealGrid& z = kind == 1 ? g().zc : kind == 2 ? g().zu : kind == 3 ? g().zv : g().zh;
      for (int i = 1; i <= d.nx; ++i)
        for (int j = 1; j <= d.ny; ++j) {
          double x = 0, y = 0, u = 0, v = 0;
          if (kind == 1) d.cell_centre(i, j, x, y);
          if (kind == 2) d.u_face_point(i, j, x, y);
          if (kind == 3) d.v_face_point(i, j, x, y);
          if (kind == 4) d.corner_point(i, j, x, y);
          d.to_local(x, y, u, v);
          // Tested in the grid frame, where the outline is an upright rectangle; in global
          // coordinates it is turned by 30 degrees.
          const bool in = u > kU[0] && u < kU[2] && v > kV[0] && v < kV[2];
          inside += in;
          EXPECT_NEAR(elev(z, i, j), in ? plane(x, y) : kBefore, kTol) << "kind " << kind << " at " << i << "," << j;
        }
    }
    return inside;
  }
};

// 8 cells by 7 of each kind lie inside: u 15..85 or 20..90 and v 15..75 or 10..70.
constexpr int kInside = 4 * 8 * 7;

// Also covers a lower-case header, an upper-case extension and a fourth column behind z. The
// vertices carry no numbers, so their order in the file, row by row, is what makes P(r, c) number
// 3r + c + 1.
TEST_F(TinTest, TinFileSetsThePlane) {
  std::string t = "tin\nBEGT\nVERT 9\n";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t += xyz(point(r, c)) + " 0\n";
  t += "a line that is skipped\nTRI 8\n";
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      for (auto tri : cell_triangles(r, c)) t += std::to_string(tri[0]) + " " + std::to_string(tri[1]) + " " + std::to_string(tri[2]) + "\n";
  // Reading on would show: a second VERT block ends a run with ERROR 2412, as a row of kBadFiles
  // checks.
  t += "ENDT\nTIN\nVERT 1\n0 0 999\nTRI 1\n1 1 1\n";  // behind ENDT: never read
  write("plane.TIN", t);
  read_tin("plane.TIN");
  EXPECT_EQ(check_plane(), kInside);
  EXPECT_NE(out().find(" Modified 224 Zpts"), std::string::npos) << out();
}

TEST_F(TinTest, MeshFileWithSparseIdsAndAQuadSetsThePlane) {
  const int ids[9] = {40, 7, 1003, 12, 55, 3, 900, 21, 88};
  // Maps a point number to its node id in the mesh: point 1 is node 40, so the first triangle, 1 2
  // 5, is written as 40 7 55.
  auto id = [&](int n) { return std::to_string(ids[n - 1]); };
  std::string t = "MESH2D\n";
  // Elements before nodes, nodes out of order; the right-hand cells are quadrilaterals
  // split along their first diagonal.
  int e = 1;
  for (int r = 0; r < 2; ++r) {
    for (auto tri : cell_triangles(r, 0))
      t += "E3T " + std::to_string(e++) + " " + id(tri[0]) + " " + id(tri[1]) + " " + id(tri[2]) + " 1\n";
    // The corners go round the quadrilateral. For r = 0 they are points 2 3 6 5, and the first
    // diagonal, 2-6, is the one cell_triangles would use.
    const int a = 3 * r + 2;
    t += "E4Q " + std::to_string(e++) + " " + id(a) + " " + id(a + 1) + " " + id(a + 4) + " " + id(a + 3) + " 1\n";
  }
  // Nodes 1 and 2 have no ND card, so this line element has to be passed over without looking up
  // its nodes; a triangle naming them would end the run with ERROR 2433.
  t += "E2L 9 1 2 1\n";
  // Undoes the numbering 3r + c + 1: point 5 gives row 1, column 1.
  for (int n : {5, 1, 9, 3, 7, 2, 8, 4, 6}) t += "ND " + id(n) + " " + xyz(point((n - 1) / 3, (n - 1) % 3)) + "\n";
  write("plane.2dm", t);
  read_tin("plane.2dm");
  EXPECT_EQ(check_plane(), kInside);
  EXPECT_NE(out().find(" Modified 224 Zpts"), std::string::npos);
}

TEST_F(TinTest, LandXmlTwoSurfacesAndAnInvisibleFaceSetThePlane) {
  // Surface 1 holds columns 0 and 1, surface 2 columns 1 and 2, each numbered from 1; a
  // far point and an invisible face that would spoil the grid if it were applied.
  std::string t = "<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces>\n";
  for (int s = 0; s < 2; ++s) {
    t += "<Surface name=\"S" + std::to_string(s) + "\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    int n = 1;
    for (int r = 0; r < 3; ++r)
      for (int c = s; c <= s + 1; ++c) t += "<P id=\"" + std::to_string(n++) + "\">" + xyz(point(r, c), true) + "</P>\n";
    // Northing first: x 1110, y 2100, which is about u 145, v 32, beyond the grid. As a seventh
    // point it also means that the faces of surface 2 must be shifted by 7 points, not by the 6
    // its faces use.
    if (s == 0) t += "<P id=\"7\">2100 1110 0</P>\n";
    t += "</Pnts>\n<Faces>\n";
    for (int r = 0; r < 2; ++r) {
      const int a = 2 * r + 1;
      // Columns are two wide here, so the point above a is a + 2. For r = 0 the faces are 1 2 4
      // and 1 4 3.
      t += "<F>" + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 3) + "</F>\n";
      t += "<F n=\"2\">" + std::to_string(a) + " " + std::to_string(a + 3) + " " + std::to_string(a + 2) + "</F>\n";
    }
    if (s == 0) t += "<F n=\"1\" i=\"1\">2 7 6</F>\n";
    t += "</Faces>\n</Definition>\n</Surface>\n";
  }
  t += "</Surfaces>\n</LandXML>\n";
  write("plane.xml", t);
  read_tin("plane.xml");
  EXPECT_EQ(check_plane(), kInside);
  EXPECT_NE(out().find("CHECK 2519 - Invisible face ignored:<F n=\"1\" i=\"1\">2 7 6</F>"), std::string::npos) << out();
  // Surface 1 has four visible faces, so the count of 5 includes the ignored one.
  EXPECT_NE(out().find("Processed 5 triangles from XML TIN"), std::string::npos);
  EXPECT_NE(out().find(" Modified 224 Zpts"), std::string::npos);
}

// Writes one TIN over columns c0 and c0 + 1 with points 1 to 6 row by row, so two of them with c0
// 0 and 1 cover the whole plane. dz lifts the elevations off the plane, for a TIN whose use must
// be noticed. The keyword TRIANGLES is in capitals behind a tab, unlike the others.
std::string px3a_tin(const std::string& name, int c0, double dz = 0) {
  std::string t = "tin {\n  name \"" + name + "\"\n  points {\n";
  for (int r = 0; r < 3; ++r)
    for (int c = c0; c <= c0 + 1; ++c) {
      // Repeats TinTest::point, which is protected and out of reach of a free function.
      Pt p = [&] {
        const gc::Domain2D& d = gc::domain_2d();
        const double x = d.x0 + kU[c] * std::cos(d.angle) - kV[r] * std::sin(d.angle);
        const double y = d.y0 + kU[c] * std::sin(d.angle) + kV[r] * std::cos(d.angle);
        return Pt{x, y, plane(x, y) + dz};
      }();
      std::ostringstream s;
      s.precision(12);
      s << "    " << p.x << "," << p.y << "," << p.z << "\n";
      t += s.str();
    }
  t += "  }\n\tTRIANGLES {\n    1 2 4\n    1 4 3\n    3 4 6\n    3 6 5\n  }\n}\n";
  return t;
}

TEST_F(TinTest, Px3aMethodAAppliesEachTinWithItsOwnPoints) {
  // Has to come after SetUp, which resets this state, and before the read.
  gc::kgc_layer_state().px3a_read_approach = 1;
  // The second TIN's points block is larger than the first: it still gets all its points.
  std::string second = px3a_tin("right", 1);
  // The two extra points go at the end of the block, so points 1 to 6 keep their numbers and no
  // triangle uses the new ones.
  second.insert(second.find("  }\n\tTRIANGLES"), "    0,0,0\n    0,0,0\n");
  write("plane.px3a", px3a_tin("left", 0) + second);
  read_tin("plane.px3a");
  EXPECT_EQ(check_plane(), kInside);
  EXPECT_NE(out().find("Read 8 points from PX3 TIN."), std::string::npos);
}

// The list has B before A while the file has A first, so the order of the search messages shows
// which order was followed. The names also mix both kinds of quotes, and "B" has to find the TIN
// named "b". C covers the same columns as A but 50 higher, so applying it would fail check_plane.
TEST_F(TinTest, Px3aMethodBAppliesASuperTinInItsOrder) {
  gc::kgc_layer_state().px3a_read_approach = 2;
  // TIN C is listed nowhere: its points are read, its triangles are not applied.
  write("plane.px3a", "super_tin {\n  name \"all\"\n  tins {\n    \"B\"\n    'A'\n  }\n}\n" + px3a_tin("A", 0) +
                          px3a_tin("C", 0, 50) + px3a_tin("b", 1));
  read_tin("plane.px3a");
  EXPECT_EQ(check_plane(), kInside);
  const std::string o = out();
  EXPECT_LT(o.find("Searching px3a file for tin named B"), o.find("Searching px3a file for tin named A"));
  EXPECT_EQ(o.find("CHECK 2477"), std::string::npos);
  EXPECT_NE(o.find(" Modified 224 Zpts"), std::string::npos);
}

TEST_F(TinTest, AddRaisesAPointOnASharedEdgeOnce) {
  // Two triangles share the edge u = 20 of the grid frame, which holds ZU and ZH points.
  const gc::Domain2D& d = gc::domain_2d();
  auto at = [&](double u, double v) {
    Pt p{d.x0 + u * std::cos(d.angle) - v * std::sin(d.angle), d.y0 + u * std::sin(d.angle) + v * std::cos(d.angle), 2.0};
    return xyz(p);
  };
  // The triangles run along the shared edge in opposite directions, 1-2 and 2-1. The file has no
  // ENDT, so it ends with its last triangle.
  write("two.tin", "TIN\nVERT 4\n" + at(20, 3) + "\n" + at(20, 37) + "\n" + at(3, 20) + "\n" + at(37, 20) +
                       "\nTRI 2\n1 2 3\n2 1 4\n");
  read_tin("two.tin", " ADD");
  // On the shared edge: ZU (3, 4) at u 20, v 5 and ZH (4, 4) at u 20, v 20.
  EXPECT_NEAR(elev(g().zu, 3, 4), kBefore + 2.0, kTol);
  EXPECT_NEAR(elev(g().zh, 4, 4), kBefore + 2.0, kTol);
  // Covers the whole grid, so a point raised twice fails wherever it lies, not just at the two
  // points above.
  for (int i = 1; i <= d.nx; ++i)
    for (int j = 1; j <= d.ny; ++j)
      for (const gc::RealGrid* z : {&g().zh, &g().zc, &g().zu, &g().zv}) {
        const double e = elev(*z, i, j);
        EXPECT_TRUE(std::abs(e - kBefore) < kTol || std::abs(e - kBefore - 2.0) < kTol) << i << "," << j << " " << e;
      }
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// ---- malformed files: each ends with its numbered message -------------------------------

struct BadFile {
  // The extension decides which reader takes the file, so it is part of the case.
  const char* name;
  const char* text;
  // Looked for as a part of the output, so it may stop before the message does.
  const char* message;
  // Goes to px3a_read_approach. Rows that leave it out run with 1; those that need super TINs or
  // TIN names give 2.
  int px3a_method = 1;
};

const char* const k2419 = "ERROR 2419 - Reading TIN file or premature end of file.";
const char* const k2433 = "ERROR 2433 - Node id not defined by an ND card of the .2dm mesh.";
// Supplies four lines and the <Surfaces> tag, so the cases built on it get past the line count and
// the search for that tag to the fault they are about.
const char* const kXmlHead = "<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces>\n<Surface>\n";

std::string xml(const std::string& body) { return std::string(kXmlHead) + body; }

// The double quotes matter: the case that writes surfType='TIN' expects no TIN surface to be
// found.
const std::string kXmlTinDef = "<Definition surfType=\"TIN\">\n";
const std::string kXmlPts = "<Pnts>\n<P id=\"1\">0 0 1</P>\n<P id=\"2\">0 10 1</P>\n<P id=\"3\">10 0 1</P>\n</Pnts>\n";
// The rows of kBadFiles keep c_str() pointers into these strings, so they must be objects that
// live as long as the program and stand above that table, to be built before it. The rows pick
// them by index, so a new case belongs at the end. In the last one, face 1 2 6 names a point
// beyond the three defined.
const std::string kXmlBadPts[] = {xml(kXmlTinDef + "<Pnts>\n<P id=\"1\">0 0</P>\n</Pnts>\n</Definition>\n</Surface>\n</Surfaces>\n"),
                                  xml(kXmlTinDef + "<Pnts>\n<P>0 0 1</P>\n</Pnts>\n</Definition>\n</Surface>\n</Surfaces>\n"),
                                  xml(kXmlTinDef + kXmlPts + "<Faces>\n<F>1 2 4</F>\n</Faces>\n</Definition>\n</Surfaces>\n"),
                                  xml(kXmlTinDef + kXmlPts + "<Faces>\n<F>0 1 2</F>\n</Faces>\n</Definition>\n</Surfaces>\n"),
                                  xml(kXmlTinDef + kXmlPts + "</Definition>\n</Surface>\n</Surfaces>\n"),
                                  xml(kXmlTinDef + kXmlPts + "<Faces>\n<F>1 2 3</F>\n"),
                                  xml(kXmlTinDef + "<Pnts>\n<P id=\"1\">0 0 1</P>\n"),
                                  xml(kXmlTinDef + kXmlPts + "\n\n"),
                                  xml(kXmlTinDef + "<Pnts>\n</Pnts>\n</Definition>\n</Surfaces>\n"),
                                  xml("<Definition surfType='TIN'>\n" + kXmlPts + "</Definition>\n</Surfaces>\n"),
                                  // A definition without points must not move later offsets.
                                  xml(kXmlTinDef + "</Definition>\n" + kXmlTinDef + kXmlPts +
                                      "<Faces>\n<F>1 2 3</F>\n<F>1 2 6</F>\n</Faces>\n</Definition>\n</Surfaces>\n")};

// Point numbers are tried at both ends of their range: with three points, 0 and 4 are refused. In
// the meshes, node 7 falls in the gap between the defined 5 and 9 and node 2000000000 lies far
// above them, and both must give the same message. An E4Q with only three nodes counts as a line
// cut short. The rows for 2515 tell a file with too few lines from one that has five but no
// <Surfaces>.
const BadFile kBadFiles[] = {
    {"a.tin", "", "ERROR 2411 - .tin file is not a GUX .tin format."},
    {"a.tin", " TIN\nVERT 1\n", "ERROR 2411 - .tin file is not a GUX .tin format."},
    {"a.tin", "TIN\nVERT 1\n1 2 3\nVERT 1\n1 2 3\n", "ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc A]."},
    {"a.tin", "TIN\nVERT\n", k2419},
    {"a.tin", "TIN\nVERT 2\n1 2 3\n", k2419},
    {"a.tin", "TIN\nVERT 1\n1 2 x\n", k2419},
    {"a.tin", "TIN\nTRI 1\n1 1 1\nVERT 1\n0 0 0\n", k2419},
    {"a.tin", "TIN\nVERT 3\n0 0 0\n1 0 0\n0 1 0\nTRI 1\n1 2 4\n", k2419},
    {"a.tin", "TIN\nVERT 3\n0 0 0\n1 0 0\n0 1 0\nTRI 1\n0 1 2\n", k2419},
    {"a.tin", "TIN\nVERT 3\n0 0 0\n1 0 0\n0 1 0\nTRI 2\n1 2 3\n", k2419},
    {"a.tinx", "TIN\n", "ERROR 2414 - Invalid TIN input file extension."},
    {"a.2dm", "", "ERROR 2411 - .2dm file is not a GUX .2dm format."},
    {"a.2dm", "MESH2D\nE3T 1 1 2 3 1\n", "ERROR 2413 - No nodes found in .2dm mesh file."},
    {"a.2dm", "MESH2D\nND 1 0 0\n", k2419},
    {"a.2dm", "MESH2D\nND 0 0 0 0\n", k2419},
    // Node ids no ND card defined: the conversion of a mesh refuses them alike.
    {"a.2dm", "MESH2D\nND 1 0 0 0\nND 5 1 0 0\nND 9 0 1 0\nE3T 1 1 5 7\n", k2433},
    {"a.2dm", "MESH2D\nND 1 0 0 0\nND 5 1 0 0\nND 9 0 1 0\nE3T 1 1 5 2000000000\n", k2433},
    {"a.2dm", "MESH2D\nND 1 0 0 0\nND 5 1 0 0\nND 9 0 1 0\nE4Q 1 1 5 9\n", k2419},
    {"a.2dm", "MESH2D\nND 1 0 0 0\nND 5 1 0 0\nND 9 0 1 0\nE3T 1 1 5 9\nE6T 2 1 5 9 1 5 9\n",
     "ERROR 2300 - Element type E6T not yet supported.  Please contact "},
    {"a.2dm", "MESH2D\ne8q 1 1 2 3 4 5 6 7 8\nND 1 0 0 0\n", "ERROR 2300 - Element type E8Q not yet supported."},
    {"a.xml", "<LandXML><Surfaces></Surfaces></LandXML>\n",
     "ERROR 2515 - Less than 5 lines in .xml file. Make sure file is in \"Pretty Print Format\" (has line breaks).\n"
     "   Number of lines in file: 1"},
    {"a.xml", "1\n2\n3\n4\n5\n", "ERROR 2515 - Could not find any Surfaces in XML file.  Looking for \"<Surfaces>\".\n"
                                 "   Less than 5 lines in .xml file."},
    {"a.xml", kXmlBadPts[0].c_str(), k2419},
    {"a.xml", kXmlBadPts[1].c_str(), k2419},
    {"a.xml", kXmlBadPts[2].c_str(), k2419},
    {"a.xml", kXmlBadPts[3].c_str(), k2419},
    {"a.xml", kXmlBadPts[4].c_str(), "ERROR 2518 - Landxml TIN contains points <Pnts> but not faces <faces>."},
    {"a.xml", kXmlBadPts[5].c_str(), "ERROR 2514 - Could not find end of surface definition flag \"</Definition>\" in XML file."},
    {"a.xml", kXmlBadPts[6].c_str(), "ERROR 2514 - Could not find end of points data flag \"</Pnts>\" in XML file."},
    {"a.xml", kXmlBadPts[7].c_str(), "ERROR 2514 - Could not find end of surface definition flag"},
    {"a.xml", kXmlBadPts[8].c_str(), "ERROR 2516 - Could not find any point data for TIN surfaces in XML file."},
    {"a.xml", kXmlBadPts[9].c_str(), "ERROR 2515 - Could not find any TIN surfaces in XML file."},
    {"a.xml", kXmlBadPts[10].c_str(), k2419},
    {"a.px3a", "points {\n}\n", "ERROR 2416 - .px3a file does not contain any TIN data."},
    {"a.px3a", "\xff\xfet\0i\0n\0 \0{\0\n", "File contains non ANSI characters.  Ensure that file is saved in ANSI encoding not UTF-16."},
    {"a.px3a", "super_tin {\n tins {\n A\n }\n}\ntin {\n name \"A\"\n}\n",
     "ERROR 2417 - Unable to process a px3a Super TIN file.  Please use px3a single TIN files."},
    {"a.px3a", "tin {\n triangles {\n 1 2 3\n }\n}\n", "ERROR 2413 - No points found in PX3 TIN before triangles {."},
    {"a.px3a", "tin {\n points {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n triangles {\n 1 2 4\n }\n}\n", k2419},
    {"a.px3a", "tin {\n points {\n 0 0\n }\n}\n", k2419},
    // A later, smaller points block: the numbers of its triangles count its own points.
    {"a.px3a",
     "tin {\n points {\n 0 0 0\n 1 0 0\n 0 1 0\n 1 1 0\n }\n}\ntin {\n points {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n"
     " triangles {\n 1 2 4\n }\n}\n",
     k2419},
    {"a.px3a", "tin {\n name \"A\"\n points {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n triangles {\n 1 2 4\n }\n}\n", k2419, 2},
    {"a.px3a", "tin {\n points {\n 0 0 0\n }\n}\n", "ERROR 2478 - Expecting TIN name.", 2},
    {"a.px3a", "super_tin {\n tins {\n \"Z\"\n }\n}\ntin {\n name \"A\"\n points {\n 0 0 0\n }\n}\n",
     "ERROR 2479 - Unable to find tin named Z in px3a file.", 2},
    {"a.px3a", "super_tin {\n tins {\n \"A\"\n }\n}\ntin {\n name A\n points {\n 0 0 0\n }\n}\n",
     "WARNING 2478 - Unable to read TIN name in px3a file.", 2},
};

// Takes over TinTest's grid and reader hook, so a bad file goes through the same command as the
// good ones.
class TinBadFile : public TinTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(TinBadFile, EndsWithItsMessage) {
  const BadFile& c = GetParam();
  std::string text = c.text;
  // Building a string from c.text stops at the first NUL and keeps 3 bytes. The literal has 13,
  // and its terminating NUL is the 14th, which completes the two-byte newline. The length fits
  // that one row only; another UTF-16 row would need its own.
  if (text.rfind("\xff\xfe", 0) == 0) text.assign(c.text, 14);  // UTF-16 bytes hold NULs
  {
    // Binary mode writes the bytes and line ends unchanged, and the inner block closes the file
    // before it is read.
    std::ofstream f(path(c.name), std::ios::binary);
    f << text;
  }
  gc::kgc_layer_state().px3a_read_approach = c.px3a_method;
  const std::string o = fatal([&] { read_tin(c.name); });
  EXPECT_NE(o.find(c.message), std::string::npos) << o;
}

// The tests are named by their row's index, so a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Formats, TinBadFile, ::testing::ValuesIn(kBadFiles));

}  // namespace
}  // namespace kivran::testing
