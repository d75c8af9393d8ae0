# Reads a legacy VTK file with meshio, an outside reader, and prints its points ("P x y z")
# and its polygons in file order ("C n i1 i2 ..."), then the names of the cell data it kept.
import sys

import meshio

mesh = meshio.read(sys.argv[1])
for x, y, z in mesh.points:
    print("P %.9g %.9g %.9g" % (x, y, z))
for block in mesh.cells:
    for cell in block.data:
        print("C %d %s" % (len(cell), " ".join(str(int(k)) for k in cell)))
print("DATA " + " ".join(sorted(mesh.cell_data.keys())))
