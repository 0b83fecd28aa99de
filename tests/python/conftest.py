"""What the skintint tests share: where the build and the files are, a
scratch folder of each test's own, a session that ends with its test, and
a writer of small scene files."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("SKINTINT_SOURCE", Path(__file__).resolve().parents[2]))
BUILD = Path(os.environ.get("SKINTINT_BUILD", SOURCE / "build" / "default"))
SKINHOST = BUILD / "bin" / "skinhost"
PYTHON_FOLDER = BUILD / "python"
MODELS = Path("/usr/share/assimp/models")
HUESITOS = MODELS / "FBX" / "huesitos.fbx"
SIMPLE_SKIN = MODELS / "glTF2" / "simple_skin" / "simple_skin.gltf"
EXAMPLES = SOURCE / "examples"
HOSTILE = SOURCE / "tests" / "hostile"

if str(PYTHON_FOLDER) not in sys.path:
    sys.path.insert(0, str(PYTHON_FOLDER))

import skintint  # noqa: E402  (found in the build)


@pytest.fixture
def scratch():
    """A folder with a name of its own, removed after the test."""
    folder = Path(tempfile.mkdtemp(prefix="skintint-test-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def session():
    with skintint.Session() as running:
        yield running


def skinhost(*arguments, cwd=None):
    """skinhost run with the arguments: (exit status, stdout, stderr)."""
    done = subprocess.run([str(SKINHOST), *map(str, arguments)], capture_output=True, text=True, cwd=cwd,
                          timeout=120)
    return done.returncode, done.stdout, done.stderr


def skinhost_error(*arguments, cwd=None):
    """The message of the one "Error: " line skinhost prints for a run that fails."""
    status, _, err = skinhost(*arguments, cwd=cwd)
    assert status == 1, err
    errors = [line[len("Error: "):] for line in err.splitlines() if line.startswith("Error: ")]
    assert len(errors) == 1, err
    return errors[0]


def write_scene(path, nodes):
    """A scene file of the host's JSON format holding nodes."""
    Path(path).write_text(json.dumps({"nodes": nodes}))
    return path


def grid_scene(path, columns, rows, colors=(), weights=()):
    """A transform "body" with the mesh "bodyShape", a quad grid of
    columns x rows points, and the cluster "skin" of the joints "root" and
    "tip" holding weights [(vertex, influence, weight), ...]."""
    points = [[float(x), float(y), 0.0] for y in range(rows) for x in range(columns)]
    faces = [[y * columns + x, y * columns + x + 1, (y + 1) * columns + x + 1, (y + 1) * columns + x]
             for y in range(rows - 1) for x in range(columns - 1)]
    return write_scene(path, [
        {"name": "body", "type": "transform"},
        {"name": "bodyShape", "type": "mesh", "parent": 0, "points": points, "faces": faces,
         "colors": [list(c) for c in colors]},
        {"name": "root", "type": "joint"},
        {"name": "tip", "type": "joint", "parent": 2},
        {"name": "skin", "type": "skinCluster", "geometry": 1, "influences": [2, 3],
         "weights": [list(w) for w in weights]},
    ])
