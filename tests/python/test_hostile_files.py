"""A hostile file costs a Session what it costs skinhost: one FileError
with skinhost's message, the scene as it was. Assimp's formats are read by
the import worker found beside the module (or in the build's bin/), under
the same budgets; no reader opens a file outside the scene's folder."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import skintint
from conftest import BUILD, EXAMPLES, HOSTILE, MODELS, PYTHON_FOLDER, skinhost_error


@pytest.mark.parametrize("name", [
    "weight-past-the-vertices.x", "triangle-past-the-vertices.md5mesh", "endless-nodes.smd",
    "huge-node-index.smd",
])
def test_hostile_files_are_one_error_and_leave_the_scene(name):
    path = HOSTILE / name
    expected = skinhost_error("--import-timeout", 1, path)
    with skintint.Session(import_timeout=1) as session:
        session.open(EXAMPLES / "arm.json")
        session.run("select -r arm")
        before = session.nodes(), session.points("arm").copy()
        for read in (session.open, session.load):
            with pytest.raises(skintint.FileError) as raised:
                read(path)
            assert str(raised.value) == expected
        assert session.nodes() == before[0]
        assert (session.points("arm") == before[1]).all()
        assert session.run("skinTint skinCluster1 elbow") == ["skinTint command executed1!"]


def test_no_reader_opens_a_file_outside_the_scene_folder(session, scratch):
    secret = scratch / "secret.bin"
    secret.write_bytes(bytes(36))
    folder = scratch / "scene"
    folder.mkdir()
    for name, uri in [("escape.gltf", "../secret.bin"), ("absolute.gltf", str(secret))]:
        gltf = folder / name
        gltf.write_text(json.dumps({
            "asset": {"version": "2.0"},
            "buffers": [{"byteLength": 36, "uri": uri}],
            "bufferViews": [{"buffer": 0, "byteLength": 36}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "min": [0, 0, 0], "max": [0, 0, 0]}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
            "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}],
        }))
        expected = skinhost_error(gltf)
        with pytest.raises(skintint.FileError) as raised:
            session.open(gltf)
        assert str(raised.value) == expected
        assert "outside" in expected or "folder" in expected, expected
    assert session.nodes() == []


# Imports the module from folder in a Python of its own and reads path:
# the nodes read, or the FileError's message.
READ_IN_ANOTHER_PROCESS = """
import json, sys
sys.path.insert(0, sys.argv[1])
import skintint
with skintint.Session() as session:
    try:
        session.open(sys.argv[2])
        print(json.dumps({"module": skintint.__file__, "nodes": [list(n) for n in session.nodes()]}))
    except skintint.FileError as error:
        print(json.dumps({"module": skintint.__file__, "error": str(error)}))
"""


def read_with_module_in(folder, path):
    done = subprocess.run([sys.executable, "-c", READ_IN_ANOTHER_PROCESS, str(folder), str(path)],
                          capture_output=True, text=True, timeout=60, env={**os.environ, "PYTHONPATH": ""})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_the_worker_is_the_one_beside_the_module_or_else_the_builds(scratch):
    obj = MODELS / "OBJ" / "box.obj"
    extension = next(PYTHON_FOLDER.glob("skintint*.so"))
    alone = scratch / "alone"
    alone.mkdir()
    shutil.copy(extension, alone)
    from_build = read_with_module_in(alone, obj)
    assert from_build["module"].startswith(str(alone))
    assert from_build["nodes"] == read_with_module_in(PYTHON_FOLDER, obj)["nodes"]
    assert ["1Shape", "mesh", "|1"] in from_build["nodes"]

    # A worker beside the module is the one that runs.
    beside = scratch / "beside"
    beside.mkdir()
    shutil.copy(extension, beside)
    worker = beside / "skinhost-import"
    worker.write_text("#!/bin/sh\nexit 9\n")
    worker.chmod(0o755)
    assert read_with_module_in(beside, obj)["error"] == f"the reader failed on '{obj}' (exit status 9)"
    # The module too: one that is not a module there stops the session's start.
    shutil.copy(BUILD / "bin" / "skinhost-import", worker)
    (beside / "skinTint.so").write_text("not a module")
    done = subprocess.run([sys.executable, "-c", READ_IN_ANOTHER_PROCESS, str(beside), str(obj)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode != 0 and "skintint.SessionError" in done.stderr and str(beside) in done.stderr
