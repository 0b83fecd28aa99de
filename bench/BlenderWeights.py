"""Run inside Blender by PythonBench.py: the skinned grid's vertices,
colours and weights (the .npy files PythonBench wrote) as a Blender mesh
with vertex groups and a point colour attribute, then what reading them
back costs the ways a Blender script reads them:

    blender --background --factory-startup --python BlenderWeights.py -- FOLDER JOINTS

Prints "BLENDER key value" lines. The mesh has no faces: none of what is
read depends on them. Weights are rounded to 3 decimals so that vertex
groups can be filled a weight at a time; reading them costs the same.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from BenchArguments import BenchArgumentParser, whole_number  # noqa: E402

# Blender leaves the words after "--" to the script. Read first, so that
# --help answers outside Blender too.
parser = BenchArgumentParser(prog="BlenderWeights.py",
                             description="Run inside Blender: what reading the skinned grid's weights, points and "
                                         "colours costs a Blender script.")
parser.add_argument("folder", metavar="FOLDER", type=Path, help="where PythonBench.py wrote the .npy arrays")
parser.add_argument("joint_count", metavar="JOINTS", type=whole_number(1, 65535), help="the skin's joints")
arguments = parser.parse_args(sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else sys.argv[1:])
folder, joint_count = arguments.folder, arguments.joint_count

import bpy  # noqa: E402
import numpy as np  # noqa: E402
from Timing import median_seconds  # noqa: E402
points = np.load(folder / "points.npy")
colors = np.nan_to_num(np.load(folder / "colors.npy"))
vertex, influence, weight = (np.load(folder / f"{name}.npy") for name in ("vertex", "influence", "weight"))

bpy.ops.wm.read_factory_settings(use_empty=True)
mesh = bpy.data.meshes.new("body")
mesh.vertices.add(len(points))
mesh.vertices.foreach_set("co", points.ravel())
mesh.color_attributes.new("tint", "FLOAT_COLOR", "POINT").data.foreach_set("color", colors.ravel())
body = bpy.data.objects.new("body", mesh)
bpy.context.scene.collection.objects.link(body)
rounded = np.round(weight, 3)
for joint in range(joint_count):
    group = body.vertex_groups.new(name=f"joint{joint}")
    mine = influence == joint
    for value in np.unique(rounded[mine]):
        group.add(vertex[mine & (rounded == value)].tolist(), float(value), "REPLACE")


def loop_over_groups():
    return [(v.index, g.group, g.weight) for v in mesh.vertices for g in v.groups]


def foreach_co():
    co = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
    mesh.vertices.foreach_get("co", co)
    return co


def foreach_color():
    rgba = np.empty(len(mesh.vertices) * 4, dtype=np.float32)
    mesh.color_attributes["tint"].data.foreach_get("color", rgba)
    return rgba


assert len(loop_over_groups()) == len(weight)
assert (foreach_co() == points.ravel()).all() and (foreach_color() == colors.ravel()).all()
print("BLENDER version", bpy.app.version_string)
print("BLENDER vertex-groups-loop", median_seconds(loop_over_groups, 3))
print("BLENDER foreach-co", median_seconds(foreach_co, 21))
print("BLENDER foreach-color", median_seconds(foreach_color, 21))
