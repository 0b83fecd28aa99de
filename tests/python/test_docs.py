"""docs/python.md's examples, run as the page shows them and compared with
what they print; examples/ holds the page's worked example."""

import csv
import doctest
import os
import re
import shutil
import subprocess
import sys
from collections import Counter

import skintint
from conftest import EXAMPLES, HUESITOS, PYTHON_FOLDER, SOURCE

PAGE = SOURCE / "docs" / "python.md"
SCRIPT = EXAMPLES / "audit_skins.py"


def blocks(language):
    """The page's fenced blocks of language, as (first line number, text)."""
    text = PAGE.read_text()
    found = []
    for match in re.finditer(r"^```" + language + r"\n(.*?)^```$", text, re.S | re.M):
        found.append((text.count("\n", 0, match.start()) + 2, match.group(1)))
    return found


def block_after(words):
    """The text of the unlabelled block that follows a paragraph ending in words."""
    text = PAGE.read_text()
    return re.search(re.escape(words) + r"\n\n```\n(.*?)^```$", text, re.S | re.M).group(1)


def with_examples(scratch):
    shutil.copytree(EXAMPLES, scratch / "examples")
    return scratch


def test_the_pages_sessions_print_what_it_shows(scratch, monkeypatch):
    monkeypatch.chdir(with_examples(scratch))
    examples = blocks("pycon")
    assert len(examples) >= 2
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    names = {}
    reports = []
    try:
        for line, text in examples:
            test = parser.get_doctest(text, names, f"{PAGE.name} line {line}", str(PAGE), line - 1)
            runner.run(test, out=reports.append, clear_globs=False)
            names = test.globs  # a copy: the next block goes on from this one
    finally:
        for value in names.values():  # one host a process: the next test starts its own
            if isinstance(value, skintint.Session):
                value.close()
    assert runner.failures == 0, "".join(reports)


def test_the_worked_example_is_the_script_of_examples():
    (_, worked), = [block for block in blocks("python") if "audit" in block[1]]
    assert worked == SCRIPT.read_text()


def run_example(scratch, *arguments):
    done = subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)], cwd=scratch, capture_output=True,
                          text=True, timeout=120, env={**os.environ, "PYTHONPATH": str(PYTHON_FOLDER)})
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_worked_example_prints_and_writes_what_the_page_shows(scratch):
    assert run_example(scratch) == block_after("It prints:")
    csv_text = (scratch / "huesitos-faults.csv").read_text()
    shown = block_after("and `huesitos-faults.csv` begins:")
    assert csv_text.replace("\r\n", "\n").startswith(shown)
    assert (scratch / "huesitos-review.html").read_text().startswith("<!DOCTYPE html>")


def test_the_worked_examples_faults_are_the_ones_check_counts(scratch):
    for character in [HUESITOS, EXAMPLES / "two-limbs.json"]:
        run_example(scratch, character)
        with open(scratch / (character.stem + "-faults.csv"), newline="") as faults:
            counted = Counter((row["cluster"], row["fault"]) for row in csv.DictReader(faults))
        with skintint.Session() as session:
            session.open(character)
            report = session.check()
        expected = Counter({(cluster["name"], fault): finding["count"] for cluster in report["clusters"]
                            for fault, finding in cluster["findings"].items() if finding["count"]})
        assert counted == expected, character
        assert counted, "the example's characters have faults"
