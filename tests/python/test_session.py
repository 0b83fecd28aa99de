"""A Session does what skinhost does with a scene, a command line and an
output file, with the same messages."""

import json
import threading
import time
import warnings

import pytest

import skintint
from conftest import EXAMPLES, HUESITOS, grid_scene, skinhost, skinhost_error


def ls_rows(session):
    return [line.split() for line in session.run("ls")]


def test_nodes_are_the_scene_in_order_as_ls_lists_them(session):
    session.open(EXAMPLES / "arm.json")
    session.load(EXAMPLES / "two-limbs.json")
    nodes = session.nodes()
    rows = ls_rows(session)
    assert len(nodes) == len(rows) == 6 + 11
    for node, (listed_path, listed_type) in zip(nodes, rows):
        assert isinstance(node, skintint.Node)
        if node.type == "skinCluster":
            assert node.parent is None and listed_path == node.name
        else:
            assert listed_path == (node.parent or "") + "|" + node.name
        assert node.type == listed_type
    # The import renames what the scene already had, as the import command does.
    assert [n.name for n in nodes if n.type == "skinCluster"] == ["skinCluster1", "skinCluster2", "skinCluster3"]
    assert nodes[6] == ("arm1", "transform", None)
    assert nodes[7] == ("armShape", "mesh", "|arm1")


def test_open_replaces_the_scene_and_a_failed_open_leaves_it(session, scratch):
    session.open(EXAMPLES / "two-limbs.json")
    session.open(EXAMPLES / "arm.json")
    before = session.nodes()
    assert len(before) == 6
    broken = scratch / "broken.json"
    broken.write_text('{"nodes": [{"name": "a", "type": "mesh", "points": [[0, 0, 0]], "faces": [[0, 0, 7]]}]}')
    with pytest.raises(skintint.FileError):
        session.open(broken)
    with pytest.raises(skintint.FileError):
        session.load(broken)
    assert session.nodes() == before


@pytest.mark.parametrize("what", [
    "a missing file", "a file that is not a scene", "a folder", "an empty file",
])
def test_file_errors_say_what_skinhost_says(session, scratch, what):
    path = {
        "a missing file": scratch / "missing.glb",
        "a file that is not a scene": write_text(scratch / "notes.txt", "hello"),
        "a folder": scratch,
        "an empty file": write_text(scratch / "empty.json", ""),
    }[what]
    expected = skinhost_error(path)
    for read in (session.open, session.load):
        with pytest.raises(skintint.FileError) as raised:
            read(path)
        assert str(raised.value) == expected
    assert session.nodes() == []


def write_text(path, text):
    path.write_text(text)
    return path


def test_run_returns_the_printed_lines_and_a_failed_line_raises_its_message(session):
    session.open(EXAMPLES / "arm.json")
    assert session.run("select -r arm") == []
    assert session.run("skinTint skinCluster1 elbow") == ["skinTint command executed1!"]
    status, out, _ = skinhost(EXAMPLES / "arm.json", "-c", "select arm", "-c", "skinTint skinCluster1 elbow",
                              "-c", "colors arm")
    assert status == 0
    assert session.run("colors arm") == out.splitlines()[1:]

    for line in ["skinTint skinCluster1 ankle", "nosuchcommand", "select -r nothing", 'select "open', "check -x"]:
        expected = skinhost_error(EXAMPLES / "arm.json", "-c", line)
        with pytest.raises(skintint.CommandError) as raised:
            session.run(line)
        assert str(raised.value) == expected, line
        assert raised.value.lines == []
    # A failed line leaves the scene's colours as they were.
    assert session.run("colors arm") == out.splitlines()[1:]


def test_a_failed_check_keeps_what_it_printed(session):
    session.open(EXAMPLES / "two-limbs.json")
    with pytest.raises(skintint.CommandError) as raised:
        session.run("check")
    assert str(raised.value) == "check: the weights of 1 of 2 skin clusters break the rules"
    assert raised.value.lines[0].startswith("skinCluster1 (|arm|armShape: 14 vertices")


@pytest.mark.parametrize("arguments, keywords, command_line", [
    ((), {}, "check -json"),
    (("skinCluster1",), {"max_influences": 8}, "check skinCluster1 -max-influences 8 -json"),
    ((), {"tolerance": 0.1, "max_influences": 1}, "check -tolerance 0.1 -max-influences 1 -json"),
    (("-tolerance", "0.25"), {}, "check -tolerance 0.25 -json"),
])
def test_check_is_the_document_check_json_prints(session, arguments, keywords, command_line):
    session.open(HUESITOS)
    status, out, _ = skinhost(HUESITOS, "-c", command_line)
    # Weights that break the rules fail the command: a report all the same.
    report = session.check(*arguments, **keywords)
    assert report == json.loads(out)
    assert report["passed"] is (status == 0)


def test_check_of_clean_weights_and_checks_that_cannot_run(session, scratch):
    with pytest.raises(skintint.CommandError, match="^check: the scene is empty: give a scene file$"):
        session.check()
    session.open(grid_scene(scratch / "grid.json", 2, 2, weights=[(v, 0, 1.0) for v in range(4)]))
    report = session.check()
    assert report["passed"] is True and report["clusters"][0]["vertexCount"] == 4
    with pytest.raises(skintint.CommandError, match="^check: 'body' is a transform, not a skin cluster$"):
        session.check("body")
    with pytest.raises(skintint.CommandError, match="-max-influences takes a whole number of 1 or more"):
        session.check(max_influences=0)


@pytest.mark.parametrize("name", ["scene.json", "scene.glb", "scene.gltf", "scene.ply", "review.html"])
def test_save_writes_what_skinhost_writes(session, scratch, name):
    session.open(EXAMPLES / "two-limbs.json")
    session.run("select -r arm")
    session.run("skinTint skinCluster1 elbow")
    ours = scratch / name
    session.save(ours)
    theirs = scratch / ("skinhost-" + name)
    status, _, err = skinhost(EXAMPLES / "two-limbs.json", "-c", "select arm", "-c", "skinTint skinCluster1 elbow",
                              "-o", theirs)
    assert status == 0, err
    if name.endswith(".html"):
        # Dated when written: the same page otherwise.
        assert ours.read_text().split("\n")[:3] == theirs.read_text().split("\n")[:3]
        assert abs(len(ours.read_bytes()) - len(theirs.read_bytes())) < 64
    else:
        assert ours.read_bytes() == theirs.read_bytes()


def test_save_errors_are_file_errors_and_keep_the_previous_file(session, scratch):
    session.open(EXAMPLES / "arm.json")
    kept = scratch / "kept.json"
    session.save(kept)
    before = kept.read_bytes()
    for target in [scratch / "scene.txt", scratch / "missing" / "scene.json"]:
        expected = skinhost_error(EXAMPLES / "arm.json", "-o", target)
        with pytest.raises(skintint.FileError) as raised:
            session.save(target)
        assert str(raised.value) == expected
    (scratch / "link.json").symlink_to(kept)
    with pytest.raises(skintint.FileError):
        session.save(scratch / "link.json")
    assert kept.read_bytes() == before


def test_one_session_at_a_time_and_none_after_its_end(scratch):
    with skintint.Session() as first:
        with pytest.raises(skintint.SessionError, match="^another Session is running in this process: close it first"):
            skintint.Session()
        first.open(EXAMPLES / "arm.json")
    for call in [lambda: first.nodes(), lambda: first.run("ls"), lambda: first.points("arm"),
                 lambda: first.save(scratch / "x.json"), lambda: first.check()]:
        with pytest.raises(skintint.SessionError, match="the session has ended"):
            call()
    first.close()  # a second close does nothing
    second = skintint.Session()
    assert second.nodes() == []
    second.close()


def test_a_module_that_does_not_load_is_a_session_error(scratch):
    with pytest.raises(skintint.SessionError, match="nothing.so"):
        skintint.Session(plugin=str(scratch / "nothing.so"))
    with skintint.Session() as later:  # nothing of the failed start is left running
        assert later.nodes() == []


def test_notes_on_files_are_host_warnings(session, scratch):
    # A line primitive the host does not bring in: a note, and the rest read.
    gltf = scratch / "lines.gltf"
    gltf.write_text(json.dumps({
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64," + "A" * 48}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [0, 0, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "mode": 1}]},
                   {"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"mesh": 0}, {"mesh": 1}],
        "scenes": [{"nodes": [0, 1]}],
    }))
    _, _, err = skinhost(gltf)
    expected = [line[len("Warning: "):] for line in err.splitlines() if line.startswith("Warning: ")]
    assert expected, err
    with pytest.warns(skintint.HostWarning) as caught:
        session.open(gltf)
    assert [str(w.message) for w in caught] == expected
    with warnings.catch_warnings():
        warnings.simplefilter("error", skintint.HostWarning)
        with pytest.raises(skintint.HostWarning):
            session.load(gltf)


def test_long_work_lets_other_threads_run(scratch):
    # The worker spends its whole second on this file: a thread that holds
    # the GIL for it would stop the counting below.
    with skintint.Session(import_timeout=1) as session:
        counted = 0
        failure = []

        def read():
            try:
                session.open(EXAMPLES.parent / "tests" / "hostile" / "endless-nodes.smd")
            except skintint.FileError as error:
                failure.append(str(error))

        reader = threading.Thread(target=read)
        started = time.perf_counter()
        reader.start()
        while reader.is_alive():
            counted += 1
            time.sleep(0.001)
        reader.join()
        assert time.perf_counter() - started >= 0.9
        assert counted > 100
        assert failure and "took longer than 1 s" in failure[0]


def test_threads_on_one_session_take_turns(session, scratch):
    session.open(grid_scene(scratch / "grid.json", 40, 40, weights=[(v, v % 2, 1.0) for v in range(1600)]))
    session.run("select -r body")
    faults = []

    def colour(joint):
        try:
            for _ in range(30):
                session.run(f"skinTint skin {joint}")
                colours = session.colors("body")
                if colours.shape != (1600, 4):
                    faults.append(colours.shape)
        except Exception as error:  # noqa: BLE001: any failure is the finding
            faults.append(error)

    threads = [threading.Thread(target=colour, args=(joint,)) for joint in ["root", "tip", "root", "tip"]]
    for thread in threads:
        thread.start()
    for _ in range(30):
        assert len(session.nodes()) == 5
    for thread in threads:
        thread.join()
    assert faults == []
