"""The one way the Python benchmarks time a call (PythonBench.py, and
BlenderWeights.py inside Blender)."""
import statistics
import time


def median_seconds(work, runs):
    """The median of runs timings of work(), in seconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)
