"""The scene's data as numpy arrays: the same numbers the host's commands
print and its files hold, and the same as an independent reading of the
file; views that stay valid for as long as they live."""

import base64
import json

import numpy as np
import pytest

import skintint
from conftest import EXAMPLES, HUESITOS, SIMPLE_SKIN, grid_scene, skinhost_error, write_scene


def printed_colours(lines):
    """The colors command's lines as {vertex: float32 [r, g, b, a]}."""
    colours = {}
    for line in lines:
        vertex, *channels = line.split()
        colours[int(vertex)] = np.array([float(c) for c in channels], dtype=np.float32)
    return colours


@pytest.mark.parametrize("scene, mesh, command", [
    (EXAMPLES / "arm.json", "arm", "skinTint skinCluster1 elbow 1 0.2"),
    (EXAMPLES / "arm.json", "armShape", "skinTint skinCluster1 shoulder"),
    (HUESITOS, "Cylinder", "skinTint skinCluster1 Bone.002"),
    (SIMPLE_SKIN, "transform0", "skinTint skinCluster1 joint2"),
])
def test_colours_are_what_the_colors_command_prints(session, scene, mesh, command):
    session.open(scene)
    session.run("select -r " + mesh)
    session.run(command)
    colours = session.colors(mesh)
    printed = printed_colours(session.run("colors " + mesh))
    assert colours.dtype == np.float32 and colours.shape == (len(session.points(mesh)), 4)
    assert printed, "the command coloured nothing"
    for vertex, row in enumerate(colours):
        if vertex in printed:
            np.testing.assert_array_equal(row, printed[vertex], err_msg=f"vertex {vertex}")
        else:
            assert np.isnan(row).all(), f"vertex {vertex} has no colour"


def test_colours_are_a_copy_of_their_own(session, scratch):
    session.open(grid_scene(scratch / "grid.json", 3, 2, colors=[(4, 0.5, -1, 2, 1)], weights=[(0, 0, 1.0)]))
    colours = session.colors("body")
    expected = np.full((6, 4), np.nan, dtype=np.float32)
    expected[4] = [0.5, -1, 2, 1]  # not clamped
    np.testing.assert_array_equal(colours, expected)
    colours[:] = 0  # the caller's to change
    np.testing.assert_array_equal(session.colors("bodyShape"), expected)
    session.run("select -r body.vtx[0]")
    session.run("skinTint skin root")
    assert not np.isnan(session.colors("body")[0]).any()
    assert (colours == 0).all()


class GltfReading:
    """The accessors of a glTF file with its buffers in data URIs, read
    here from the file's own description."""

    COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
    TYPES = {5121: np.uint8, 5123: np.uint16, 5125: np.uint32, 5126: np.float32}

    def __init__(self, path):
        self.document = json.loads(path.read_text())
        self.buffers = [base64.b64decode(b["uri"].split(",", 1)[1]) for b in self.document["buffers"]]

    def accessor(self, index):
        accessor = self.document["accessors"][index]
        view = self.document["bufferViews"][accessor["bufferView"]]
        dtype = np.dtype(self.TYPES[accessor["componentType"]])
        width = self.COMPONENTS[accessor["type"]]
        stride = view.get("byteStride", dtype.itemsize * width)
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        data = self.buffers[view["buffer"]]
        return np.array([np.frombuffer(data, dtype, width, start + i * stride) for i in range(accessor["count"])])


def test_points_and_weights_match_an_independent_reading_of_the_file(session):
    session.open(SIMPLE_SKIN)
    reading = GltfReading(SIMPLE_SKIN)
    attributes = reading.document["meshes"][0]["primitives"][0]["attributes"]
    np.testing.assert_array_equal(session.points("transform0"), reading.accessor(attributes["POSITION"]))

    joints = reading.accessor(attributes["JOINTS_0"])
    weights = reading.accessor(attributes["WEIGHTS_0"])
    expected = sorted((v, int(j), float(w)) for v in range(len(joints)) for j, w in zip(joints[v], weights[v]) if w)
    vertex, influence, weight = session.weights("skinCluster1")
    assert sorted(zip(vertex.tolist(), influence.tolist(), weight.tolist())) == expected
    skin_joints = reading.document["skins"][0]["joints"]
    assert session.influences("skinCluster1") == [f"joint{node}" for node in skin_joints]


@pytest.mark.parametrize("scene, cluster", [
    (HUESITOS, "skinCluster1"), (EXAMPLES / "two-limbs.json", "skinCluster1"),
    (EXAMPLES / "two-limbs.json", "skinCluster2"),
])
def test_weights_are_the_stored_weights_in_stored_order(session, scratch, scene, cluster):
    session.open(scene)
    saved = scratch / "saved.json"
    session.save(saved)
    nodes = json.loads(saved.read_text())["nodes"]
    stored = next(node for node in nodes if node["name"] == cluster)
    vertex, influence, weight = session.weights(cluster)
    assert (vertex.dtype, influence.dtype, weight.dtype) == (np.int32, np.int32, np.float32)
    assert sorted(zip(vertex.tolist(), influence.tolist(), weight.tolist())) == sorted(
        (v, i, float(np.float32(w))) for v, i, w in stored["weights"])
    # Stored order: vertex by vertex, each vertex's influences rising.
    order = np.lexsort((influence, vertex))
    assert (order == np.arange(len(vertex))).all()
    assert session.influences(cluster) == [nodes[i]["name"] for i in stored["influences"]]
    mesh = nodes[stored["geometry"]]
    np.testing.assert_array_equal(session.points(mesh["name"]), np.array(mesh["points"], dtype=np.float32))


def test_weights_given_out_of_order_come_back_in_stored_order(session, scratch):
    given = [(5, 1, 0.5), (0, 1, 0.25), (5, 0, 0.5), (0, 0, 0.75), (3, 1, -2.0)]
    session.open(grid_scene(scratch / "grid.json", 3, 2, weights=given))
    vertex, influence, weight = session.weights("skin")
    assert vertex.tolist() == [0, 0, 3, 5, 5]
    assert influence.tolist() == [0, 1, 1, 0, 1]
    assert weight.tolist() == [0.75, 0.25, -2.0, 0.5, 0.5]


def test_a_cluster_without_weights_and_a_mesh_without_colours(session, scratch):
    session.open(grid_scene(scratch / "grid.json", 2, 2))
    for array, dtype in zip(session.weights("skin"), [np.int32, np.int32, np.float32]):
        assert array.shape == (0,) and array.dtype == dtype
    assert np.isnan(session.colors("body")).all()


def test_views_are_read_only_and_outlive_their_scene_and_session(scratch):
    with skintint.Session() as session:
        session.open(HUESITOS)
        points = session.points("Cylinder")
        vertex, influence, weight = session.weights("skinCluster1")
        kept = [points.copy(), influence.copy(), weight.copy()]
        for view in (points, influence, weight):
            with pytest.raises(ValueError):
                view[0] = 7
            with pytest.raises(ValueError):
                view.flags.writeable = True
        vertex[0] = 7  # a copy, the caller's
        session.open(EXAMPLES / "two-limbs.json")  # huesitos' scene is replaced ...
        replaced = session.points("arm")
    with skintint.Session() as later:  # ... and its host has ended
        later.open(HUESITOS)
        later.run("select -r Cylinder")
        later.run("skinTint skinCluster1 Bone.002")
        for view, copy in zip([points, influence, weight], kept):
            np.testing.assert_array_equal(view, copy)
    np.testing.assert_array_equal(replaced[:2], [[0, 0, 0], [1, 0, 0]])


@pytest.mark.parametrize("call, name", [
    ("colors", "nothing"), ("colors", "skinCluster1"), ("colors", "elbow"), ("points", "shoulder"),
    ("weights", "arm"), ("influences", "elbow"), ("weights", "nothing"), ("colors", "armShape.vtx[3]"),
])
def test_a_name_that_is_not_a_node_of_the_kind_is_a_node_error(session, call, name):
    session.open(EXAMPLES / "arm.json")
    with pytest.raises(skintint.NodeError) as raised:
        getattr(session, call)(name)
    assert isinstance(raised.value, LookupError)
    if call in ("colors", "points"):
        # What the colors command says, after its name.
        expected = skinhost_error(EXAMPLES / "arm.json", "-c", "colors " + name)
        assert "colors: " + str(raised.value) == expected


def test_names_that_repeat_are_told_apart_by_path(session, scratch):
    write_scene(scratch / "twins.json", [
        {"name": "a", "type": "transform"},
        {"name": "shape", "type": "mesh", "parent": 0, "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
         "faces": [[0, 1, 2]]},
        {"name": "b", "type": "transform"},
        {"name": "shape", "type": "mesh", "parent": 2, "points": [[5, 0, 0], [6, 0, 0], [5, 1, 0]],
         "faces": [[0, 1, 2]]},
    ])
    session.open(scratch / "twins.json")
    with pytest.raises(skintint.NodeError, match="shape"):
        session.points("shape")
    assert session.points("|b|shape")[0].tolist() == [5, 0, 0]
    assert session.points("a")[0].tolist() == [0, 0, 0]
