"""Audits every skin cluster of a character: each vertex whose weights
break a rule goes to a CSV file, and a review page shows every joint.

    PYTHONPATH=build/default/python /usr/bin/python3 examples/audit_skins.py [CHARACTER]
"""
import csv
import sys
from pathlib import Path

import numpy as np
import skintint

character = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/assimp/models/FBX/huesitos.fbx")
max_influences, tolerance = 4, 0.001


def faults_of(vertex, weight, vertex_count):
    """For each rule, the vertices that break it, as check reads the rules."""
    def per_vertex(chosen, values=None):
        return np.bincount(vertex[chosen], None if values is None else values[chosen], vertex_count)

    finite = np.isfinite(weight)
    counted = finite & (weight != 0)  # a stored 0 is no weight
    not_finite = per_vertex(~finite) > 0
    influences = per_vertex(counted)
    sums = per_vertex(counted, weight.astype(np.float64))
    return sums, influences, {
        "sumNotOne": (influences > 0) & ~not_finite & (np.abs(sums - 1) > tolerance),
        "tooManyInfluences": influences > max_influences,
        "negative": per_vertex(finite & (weight < 0)) > 0,
        "aboveOne": per_vertex(finite & (weight > 1)) > 0,
        "unweighted": (influences == 0) & ~not_finite,
        "notFinite": not_finite,
    }


with skintint.Session() as session:
    session.open(character)
    report = session.check(max_influences=max_influences, tolerance=tolerance)
    with open(character.stem + "-faults.csv", "w", newline="") as out:
        rows = csv.writer(out)
        rows.writerow(["cluster", "mesh", "vertex", "fault", "influences", "sum"])
        for cluster in report["clusters"]:
            vertex, _, weight = session.weights(cluster["name"])
            sums, influences, faults = faults_of(vertex, weight, cluster["vertexCount"])
            for fault, broken in faults.items():
                for v in np.flatnonzero(broken):
                    rows.writerow([cluster["name"], cluster["mesh"], v, fault, influences[v], f"{sums[v]:.6g}"])
            faulty = np.logical_or.reduce(list(faults.values()))
            print(f"{cluster['name']} on {cluster['mesh']}: {np.count_nonzero(faulty)} of "
                  f"{cluster['vertexCount']} vertices break a rule")
    session.save(character.stem + "-review.html")
print(f"wrote {character.stem}-faults.csv and {character.stem}-review.html")
