"""How the Python benchmarks read their command line (PythonBench.py, and
BlenderWeights.py inside Blender): argparse, a mistake said in one line."""
import argparse
import re
import sys


class BenchArgumentParser(argparse.ArgumentParser):
    """--help prints the usage on standard output and exits 0; a mistake (an
    unknown option, a missing argument, a bad value) is one line on standard
    error, starting with the program's name, and exit status 2."""

    def __init__(self, **options):
        super().__init__(allow_abbrev=False, **options)

    def parse_args(self, args=None, namespace=None):
        # An unknown option is the mistake to name, though argparse would
        # first find a required argument missing.
        args = sys.argv[1:] if args is None else list(args)
        known = {name for action in self._actions for name in action.option_strings}
        unknown = [word for word in args if word.startswith("-") and word != "-" and word.split("=")[0] not in known
                   and not re.fullmatch(r"-[0-9.]+", word)]
        if unknown:
            self.error(f"unrecognized arguments: {' '.join(unknown)}")
        return super().parse_args(args, namespace)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (--help says what it takes)\n")
        sys.exit(2)


def whole_number(least, most):
    """An argparse type: a whole number from least to most, decimal digits only."""
    def parse(text):
        if not re.fullmatch(r"[0-9]+", text) or not least <= int(text) <= most:
            raise argparse.ArgumentTypeError(f"'{text}' is not a whole number from {least} to {most}")
        return int(text)
    return parse
