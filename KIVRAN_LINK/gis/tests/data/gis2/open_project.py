# Opens a QGIS project headless and reports what QGIS made of it, one line per item:
#   project <authid of the project CRS>
#   layer <name> valid|invalid <feature count> <authid of the layer CRS>
#   group <name>: <layer names joined by |>
import sys

from qgis.core import QgsApplication, QgsProject

app = QgsApplication([], False)
app.initQgis()
project = QgsProject.instance()
if not project.read(sys.argv[1]):
    print("unreadable")
print("project", project.crs().authid())
for layer in project.mapLayers().values():
    count = layer.featureCount() if layer.isValid() else -1
    print("layer", layer.name(), "valid" if layer.isValid() else "invalid", count, layer.crs().authid())
for group in project.layerTreeRoot().children():
    names = [child.name() for child in getattr(group, "children", lambda: [])()]
    print("group " + group.name() + ": " + "|".join(names))
app.exitQgis()
