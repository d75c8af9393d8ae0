#!/usr/bin/env python3
"""Opens result files the way a user does, in headless QGIS, and reports what it sees.

    qgis_check.py raster URI [PNG]    a raster layer (a netCDF variable as NETCDF:"file":var);
                                      prints validity, size, extent and the band's range, and
                                      renders the layer to PNG when one is named
    qgis_check.py mesh MESH [DATASET] [X1,X2,...]
                                      a mesh layer (.2dm) with its results file (.xmdf, .dat);
                                      prints validity, vertex and face counts and the dataset
                                      groups; with bounds along x, each step's sum of a scalar
                                      group's values over the vertices of each band between them
    qgis_check.py vector LAYER        a GIS layer (.mif, .shp) as the data source manager adds it:
                                      each part by geometry type, whether it is valid, its feature
                                      count and the extent of its features
    qgis_check.py project QGS         a project (.qgs); prints whether it was read, each layer
                                      with its visibility, validity and the colour its symbol is
                                      drawn in, the extent its map view opens on, and every
                                      warning QGIS logged while reading it

Exits 0 when the layer is valid, 1 when it is not, 2 when QGIS cannot be imported (the
caller skips).
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import (Qgis, QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsMesh,
                           QgsMeshDatasetIndex, QgsMeshLayer, QgsProject, QgsProviderRegistry, QgsRasterLayer,
                           QgsRectangle, QgsVectorLayer, QgsWkbTypes)
    from qgis.PyQt.QtCore import QSize, qInstallMessageHandler
    from qgis.PyQt.QtGui import QColor
except ImportError:
    print("QGIS not installed")
    sys.exit(2)


def raster(uri, png):
    layer = QgsRasterLayer(uri, "layer")
    print("valid", layer.isValid())
    if not layer.isValid():
        return 1
    e = layer.extent()
    print("size %d %d" % (layer.width(), layer.height()))
    print("extent %.3f %.3f %.3f %.3f" % (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()))
    stats = layer.dataProvider().bandStatistics(1)
    print("range %.4f %.4f" % (stats.minimumValue, stats.maximumValue))
    if png:
        settings = QgsMapSettings()
        settings.setLayers([layer])
        settings.setExtent(e)
        settings.setOutputSize(QSize(max(64, 40 * layer.width()), max(64, 40 * layer.height())))
        settings.setBackgroundColor(QColor(255, 255, 255))
        job = QgsMapRendererParallelJob(settings)
        job.start()
        job.waitForFinished()
        print("rendered", job.renderedImage().save(png, "PNG"))
    return 0


def mesh(path, dataset, bounds=""):
    layer = QgsMeshLayer(path, "mesh", "mdal")
    print("valid", layer.isValid())
    if not layer.isValid():
        return 1
    if dataset:
        print("dataset added", layer.dataProvider().addDataset(dataset))
    layer.updateTriangularMesh()
    provider = layer.dataProvider()
    print("vertices %d faces %d" % (provider.vertexCount(), provider.faceCount()))
    for g in range(provider.datasetGroupCount()):
        meta = provider.datasetGroupMetadata(g)
        steps = provider.datasetCount(g)
        print("group %s steps %d" % (meta.name(), steps))
        if meta.referenceTime().isValid():
            print("group %s reference %s" % (meta.name(), meta.referenceTime().toString("yyyy-MM-dd hh:mm")))
        # Each step's time in hours and its inactive faces, as the viewer would draw them.
        for s in range(steps):
            index = QgsMeshDatasetIndex(g, s)
            active = provider.areFacesActive(index, 0, provider.faceCount())
            inactive = [str(f + 1) for f in range(provider.faceCount()) if not active.active(f)]
            print("group %s step %d time %.4f inactive %s" %
                  (meta.name(), s, provider.datasetMetadata(index).time(), ",".join(inactive) or "none"))
            if bounds and meta.isScalar():
                edges = [float(b) for b in bounds.split(",")]
                sums = [0.0] * (len(edges) + 1)
                values = provider.datasetValues(index, 0, provider.vertexCount())
                native = QgsMesh()
                provider.populateMesh(native)
                for v in range(provider.vertexCount()):
                    x = native.vertex(v).x()
                    sums[sum(1 for e in edges if x > e)] += values.value(v).scalar()
                print("group %s step %d sums %s" % (meta.name(), s, " ".join("%.6e" % t for t in sums)))
    return 0


def vector(path):
    # A layer of mixed objects comes in one part per geometry type, as the data source manager
    # offers them; a part of a type QGIS cannot draw (a geometry collection) shows as such.
    flags = Qgis.SublayerQueryFlags(Qgis.SublayerQueryFlag.ResolveGeometryType)
    parts = QgsProviderRegistry.instance().querySublayers(path, flags)
    status = 0 if parts else 1
    for part in parts:
        layer = QgsVectorLayer(part.uri(), "layer", part.providerKey())
        box = QgsRectangle()
        box.setMinimal()
        count = 0
        for feature in layer.getFeatures():
            if feature.hasGeometry() and not feature.geometry().isEmpty():
                box.combineExtentWith(feature.geometry().boundingBox())
            count += 1
        if not layer.isValid():
            status = 1
        extent = "empty" if box.isEmpty() and count == 0 else "%.3f %.3f %.3f %.3f" % (
            box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum())
        print("part %s valid %s features %d extent %s" %
              (QgsWkbTypes.displayString(QgsWkbTypes.flatType(part.wkbType())), layer.isValid(), count, extent))
    return status


def project(path):
    logged = []
    qInstallMessageHandler(lambda kind, context, text: logged.append(text))
    QgsApplication.messageLog().messageReceived.connect(lambda text, tag, level: logged.append(text))
    # The map view's extent as the project hands it to the canvas that opens it.
    canvas = []

    def view(doc):
        for k in range(doc.elementsByTagName("mapcanvas").count()):
            extent = doc.elementsByTagName("mapcanvas").at(k).firstChildElement("extent")
            if not extent.isNull():
                canvas.append([float(extent.firstChildElement(t).text()) for t in ("xmin", "ymin", "xmax", "ymax")])

    QgsProject.instance().readProject.connect(view)
    ok = QgsProject.instance().read(path)
    print("read", ok)
    for e in canvas:
        print("view %.3f %.3f %.3f %.3f" % tuple(e))
    for node in QgsProject.instance().layerTreeRoot().findLayers():
        layer = node.layer()
        # The colour of the first symbol layer of a single-symbol renderer, as it is drawn.
        drawn = "none"
        renderer = layer.renderer() if layer is not None and hasattr(layer, "renderer") else None
        if renderer is not None and hasattr(renderer, "symbol") and renderer.symbol() is not None:
            c = renderer.symbol().symbolLayer(0).color()
            drawn = "%d,%d,%d" % (c.red(), c.green(), c.blue())
        print("layer %s visible %s valid %s colour %s" %
              (node.name(), node.isVisible(), layer is not None and layer.isValid(), drawn))
    for text in logged:
        print("logged", text)
    return 0 if ok else 1


def main():
    app = QgsApplication([], False)
    app.initQgis()
    kind, target = sys.argv[1], sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 else ""
    if kind == "raster":
        status = raster(target, extra)
    elif kind == "project":
        status = project(target)
    elif kind == "vector":
        status = vector(target)
    else:
        status = mesh(target, extra, sys.argv[4] if len(sys.argv) > 4 else "")
    app.exitQgis()
    return status


if __name__ == "__main__":
    sys.exit(main())
