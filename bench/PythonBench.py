"""What skintint's calls cost on the skinned grid of a million vertices
(4 stored weights a vertex: 4M weights), against what the same work
costs in skinhost and in Blender. scripts/bench-python runs it:

    PythonBench.py GRID.json SMALL-GRID.json SKINHOST FOLDER [BLENDER]

Prints each figure (medians of repetitions) and whether its target is met;
exits 1 when one is not. FOLDER gets the arrays handed to Blender.
"""
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

from BenchArguments import BenchArgumentParser


def parse_arguments():
    parser = BenchArgumentParser(
        prog="PythonBench.py",
        description="What skintint's calls cost on the skinned grid of a million vertices, against skinhost and "
                    "Blender. Exit status 1 when a target is not met.")
    parser.add_argument("grid", metavar="GRID.json", help="the 1M-vertex skinned grid (skinTintSceneBench write)")
    parser.add_argument("small_grid", metavar="SMALL-GRID.json", help="a 100k-vertex one, for callgrind")
    parser.add_argument("skinhost", metavar="SKINHOST", help="the skinhost program")
    parser.add_argument("folder", metavar="FOLDER", type=Path, help="where the arrays handed to Blender go")
    parser.add_argument("blender", metavar="BLENDER", nargs="?", help="the blender program (none: no comparison)")
    return parser.parse_args()


# First, so that --help answers without skintint on the module path.
ARGUMENTS = parse_arguments()

import numpy as np  # noqa: E402
import skintint  # noqa: E402
from Timing import median_seconds  # noqa: E402

RUNS = 21
ROUNDS, REPEATS = 5, 80
MESH, CLUSTER, JOINT = "body", "skinCluster1", "joint0"  # joint0 weighs every vertex
COMMAND = f"skinTint {CLUSTER} {JOINT}"
failed = False


def verdict(met, text):
    global failed
    failed = failed or not met
    print(f"  [{'met' if met else 'NOT MET'}] {text}")


def command_line(repeats):
    return ["-c", f"select -r {MESH}"] + ["-c", COMMAND] * repeats


def skinhost_command_seconds(skinhost, grid):
    """The command line's own cost in skinhost: runs that differ only in
    how many times they run it, the difference shared among the extra runs."""
    def whole_run(repeats):
        start = time.perf_counter()
        subprocess.run([skinhost, grid, *command_line(repeats)], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    once = statistics.median(whole_run(1) for _ in range(3))
    often = statistics.median(whole_run(1 + REPEATS) for _ in range(3))
    return (often - once) / REPEATS


def command_cost(session, skinhost, grid):
    """The command from Python and in skinhost, in turns, so that a burst of
    other work on the machine slows both: medians of the rounds."""
    session.run(COMMAND)  # the heap grown for it, as after skinhost's first
    in_python, in_skinhost = [], []
    for _ in range(ROUNDS):
        in_skinhost.append(skinhost_command_seconds(skinhost, grid))
        start = time.perf_counter()
        for _ in range(REPEATS):
            session.run(COMMAND)
        in_python.append((time.perf_counter() - start) / REPEATS)
    return statistics.median(in_python), statistics.median(in_skinhost)


def instructions(program):
    """What callgrind counts for a whole run of program (a list of words)."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *program],
                          capture_output=True, text=True, check=True)
    return int(next(line for line in done.stderr.splitlines() if "Collected" in line).split()[-1])


def command_instructions(skinhost, small_grid):
    """Instructions per command line, from Python and in skinhost, on a
    smaller grid: runs of one and of six commands, the difference over five."""
    in_python = (f"import skintint\nwith skintint.Session() as s:\n    s.open({str(small_grid)!r})\n"
                 f"    for line in {command_line(0)[1::2]!r} + [{COMMAND!r}] * int(__import__('sys').argv[1]):\n"
                 f"        s.run(line)\n")
    per_python = (instructions([sys.executable, "-c", in_python, "6"])
                  - instructions([sys.executable, "-c", in_python, "1"])) / 5
    per_skinhost = (instructions([skinhost, small_grid, *command_line(6)])
                    - instructions([skinhost, small_grid, *command_line(1)])) / 5
    return per_python, per_skinhost


def main():
    grid, small_grid, skinhost, folder = ARGUMENTS.grid, ARGUMENTS.small_grid, ARGUMENTS.skinhost, ARGUMENTS.folder
    blender = ARGUMENTS.blender
    folder.mkdir(parents=True, exist_ok=True)
    with skintint.Session() as session:
        session.open(grid)
        session.run(f"select -r {MESH}")
        # The command first, on a host that has done nothing else, as in skinhost.
        in_python, in_skinhost = command_cost(session, skinhost, grid)
        vertices = len(session.points(MESH))
        stored = len(session.weights(CLUSTER)[0])
        print(f"skintint on the skinned grid: {vertices:,} vertices, {stored:,} stored weights; "
              f"medians of {RUNS} runs")

        colors = median_seconds(lambda: session.colors(MESH), RUNS)
        points = median_seconds(lambda: session.points(MESH), RUNS)
        points_copied = median_seconds(lambda: session.points(MESH).copy(), RUNS)
        weights = median_seconds(lambda: session.weights(CLUSTER), RUNS)
        influences = median_seconds(lambda: session.influences(CLUSTER), RUNS)
        np.save(folder / "points.npy", session.points(MESH))
        np.save(folder / "colors.npy", session.colors(MESH))
        for name, column in zip(["vertex", "influence", "weight"], session.weights(CLUSTER)):
            np.save(folder / f"{name}.npy", column)
        joint_count = len(session.influences(CLUSTER))

    ms = 1e3
    print(f"  colors {colors * ms:.2f} ms (a copy); points {points * ms:.3f} ms (a view; "
          f"{points_copied * ms:.2f} ms with .copy()); weights {weights * ms:.2f} ms "
          f"(the vertex column a copy); influences {influences * ms:.3f} ms")
    print(f"  '{COMMAND}' on every vertex: {in_python * ms:.2f} ms from Python, "
          f"{in_skinhost * ms:.2f} ms in skinhost (medians of {ROUNDS} rounds of {REPEATS})")
    if shutil.which("valgrind"):
        python_instructions, skinhost_instructions = command_instructions(skinhost, small_grid)
        print(f"  instructions per command on 100,000 vertices (callgrind): {python_instructions:,.0f} from Python, "
              f"{skinhost_instructions:,.0f} in skinhost ({python_instructions / skinhost_instructions:.3f}x)")
    verdict(colors < 0.020, f"colors of {vertices:,} vertices in {colors * ms:.2f} ms (limit 20 ms)")
    verdict(points < 0.020, f"points of {vertices:,} vertices in {points * ms:.3f} ms (limit 20 ms)")
    verdict(weights < 0.060, f"weights of {stored:,} stored weights in {weights * ms:.2f} ms (limit 60 ms)")
    verdict(in_python <= 1.10 * in_skinhost,
            f"the command from Python {in_python / in_skinhost:.3f}x the same line in skinhost (limit 1.10x)")

    if not blender:
        print("  Blender comparison skipped: blender is not installed")
        return
    script = Path(__file__).with_name("BlenderWeights.py")
    done = subprocess.run([blender, "--background", "--factory-startup", "--python-exit-code", "1",
                           "--python", str(script), "--", str(folder), str(joint_count)],
                          capture_output=True, text=True)
    figures = dict(line.split()[1:3] for line in done.stdout.splitlines() if line.startswith("BLENDER "))
    if done.returncode != 0 or not figures:
        print("  Blender is installed but its run failed: no comparison")
        print((done.stdout + done.stderr)[-2000:])
        sys.exit(1)
    loop, co, color = (float(figures[k]) for k in ("vertex-groups-loop", "foreach-co", "foreach-color"))
    print(f"  Blender {figures['version']} on the same {vertices:,} vertices and weights (its start and the "
          f"mesh's making not counted):")
    print(f"    weights by a loop over mesh.vertices and v.groups: {loop * ms:.0f} ms, "
          f"{loop / weights:.0f}x skintint's weights")
    print(f"    foreach_get of the points (co): {co * ms:.2f} ms; of a point colour attribute: "
          f"{color * ms:.2f} ms (skintint: {points * ms:.3f} and {colors * ms:.2f} ms)")


main()
sys.exit(1 if failed else 0)
