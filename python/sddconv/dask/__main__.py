# SPDX-License-Identifier: Apache-2.0
"""python3 -m sddconv.dask --scheduler ADDRESS -o OUTDIR [--partition-size N] [-r]
                        [--ext LIST] [--skip-existing] PATH...

Converts presentations on a Dask cluster into OUTDIR/part-RUN-NNNNN.jsonl and
OUTDIR/manifest.jsonl (see sddconv.dask). Directories are listed as
`sddconv json` lists them. Exit status: 0 all converted, 1 some failed, a
directory could not be read (or the run could not be done), 2 usage error,
130 (143) stopped by SIGINT (SIGTERM).
"""

from __future__ import annotations

import argparse
import logging
import os
import signal
import sys
from typing import List, Optional

from . import DEFAULT_PARTITION_SIZE, MAX_SCAN_DEPTH, convert

PROG = "sddconv.dask"
EXIT_OK, EXIT_SOME_FAILED, EXIT_USAGE = 0, 1, 2
# Exit status of a run stopped by a signal: 128 + its number.
EXIT_SIGNAL_BASE = 128
# Seconds to wait for the scheduler to answer, unless --connect-timeout.
CONNECT_TIMEOUT = 30


def _positive(text: str) -> int:
    try:
        n = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text}") from None
    if n < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return n


def _extensions(text: str) -> List[str]:
    return [e for e in text.split(",") if e]


EPILOG = f"""\
Directories are listed on the client as sddconv json lists them: every
regular file, whatever its name; --ext narrows that by extension. A file that
is no presentation (plain text, a zip, another program's compound file, ...)
is listed as skipped with what it is. Symbolic links to directories are not
followed; -r descends at most {MAX_SCAN_DEPTH} levels. A file named on the
command line is always an input. The manifest is the one `sddconv json -o
OUTDIR` keeps, across runs; --skip-existing leaves out what it lists as done.

Ctrl-C (SIGINT, or SIGTERM) sends no new partition; the partitions under way
finish and go into the manifest. A second one ends the run at once.

Exit status: 0 all converted; 1 some input failed, a directory could not be
read, no presentations were found or the scheduler could not be reached;
2 usage error; 130 (143) stopped by SIGINT (SIGTERM)."""


def _counted(n: int, one: str, many: str) -> str:
    return f"{n} {one if n == 1 else many}"


def summary_line(summary) -> str:
    """The command line's summary line ("17 files: 14 converted, 1 failed,
    2 not presentations")."""
    line = f"{_counted(summary.files, 'file', 'files')}: {summary.converted} converted, "
    if summary.warned:
        line += f"{summary.warned} converted with warnings, "
    line += f"{summary.failed} failed"
    if summary.skipped:
        line += ", " + _counted(summary.skipped, "not a presentation", "not presentations")
    if summary.done_before:
        line += f", {summary.done_before} done before"
    if summary.not_started:
        line += f", {summary.not_started} not started"
    return line


class _Stop:
    """SIGTERM as SIGINT: both raise KeyboardInterrupt, and the one that came
    is remembered for the exit status."""

    signal = 0

    @classmethod
    def handler(cls, signum, frame) -> None:
        cls.signal = signum
        raise KeyboardInterrupt


def _quiet_shutdown() -> None:
    """A run stopped while the client's event loop had tasks under way: its
    complaints about them are no news to the user."""
    for name in ("asyncio", "distributed", "tornado"):
        logging.getLogger(name).setLevel(logging.CRITICAL)


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {PROG}",
        description="Converts StarOffice presentations to JSON Lines on a Dask cluster.",
        epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="+", metavar="PATH",
                        help="presentations, directories holding them, or fsspec URLs")
    parser.add_argument("--scheduler", required=True, metavar="ADDRESS",
                        help="the Dask scheduler, e.g. tcp://10.0.0.1:8786")
    parser.add_argument("-o", "--output", required=True, metavar="OUTDIR",
                        help="directory for part-NNNNN.jsonl and manifest.jsonl (every worker "
                        "must be able to write it)")
    parser.add_argument("--partition-size", type=_positive, default=DEFAULT_PARTITION_SIZE,
                        metavar="N", help=f"documents per task (default {DEFAULT_PARTITION_SIZE})")
    parser.add_argument("-r", "--recursive", action="store_true",
                        help="descend into subdirectories")
    parser.add_argument("--ext", type=_extensions, action="extend", metavar="LIST",
                        help="extensions a directory scan keeps (sdd,vor,...); default: every "
                        "file that is a compound file")
    parser.add_argument("--encoding", metavar="NAME",
                        help="text encoding of the documents (an iconv name); default: each "
                        "document's own")
    parser.add_argument("--skip-existing", action="store_true",
                        help="leave out inputs the manifest lists as done with the same content "
                        "(resume a run that was stopped or lost its client)")
    parser.add_argument("--connect-timeout", type=_positive, default=CONNECT_TIMEOUT,
                        metavar="SECONDS",
                        help=f"how long to wait for the scheduler (default {CONNECT_TIMEOUT})")
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="no progress line and no summary line")
    args = parser.parse_args(argv)  # exits 2 on a usage error

    if os.path.exists(args.output) and not os.path.isdir(args.output):
        print(f"{PROG}: {args.output} is not a directory", file=sys.stderr)
        return EXIT_USAGE
    from .. import _sddconv

    if args.encoding is not None and not _sddconv.encoding_usable(args.encoding):
        print(f'{PROG}: unknown encoding "{args.encoding}" (see iconv -l)', file=sys.stderr)
        return EXIT_USAGE

    from distributed import Client

    previous_term = signal.signal(signal.SIGTERM, _Stop.handler)
    previous_int = signal.signal(signal.SIGINT, _Stop.handler)
    try:
        try:
            client = Client(args.scheduler, timeout=args.connect_timeout)
        except (OSError, ValueError, TimeoutError) as e:
            print(f"{PROG}: cannot reach the scheduler at {args.scheduler}: {e}", file=sys.stderr)
            return EXIT_SOME_FAILED
        summary = None
        try:
            workers = len(client.scheduler_info().get("workers", {}))
            summary = convert(args.paths, client, args.output,
                              partition_size=args.partition_size, recursive=args.recursive,
                              extensions=args.ext, encoding=args.encoding,
                              progress=False if args.quiet else None,
                              skip_existing=args.skip_existing)
        except KeyboardInterrupt:
            # the second stop: the partitions under way are left
            _quiet_shutdown()
            print(f"{PROG}: interrupted again: the partitions under way were left; the "
                  "manifest has the lines of those done", file=sys.stderr)
            return EXIT_SIGNAL_BASE + (_Stop.signal or signal.SIGINT)
        except (OSError, ImportError, RuntimeError) as e:
            # The output folder, or a worker that cannot load the package.
            print(f"{PROG}: {e}", file=sys.stderr)
            return EXIT_SOME_FAILED
        finally:
            if summary is None or summary.interrupted:
                _quiet_shutdown()
            client.close()
    finally:
        signal.signal(signal.SIGTERM, previous_term)
        signal.signal(signal.SIGINT, previous_int)
    for error in summary.errors:
        print(f"{PROG}: {error}", file=sys.stderr)
    for path, reason in summary.failures:
        print(f"{PROG}: {path}: {reason}", file=sys.stderr)
    if summary.interrupted:
        print(f"{PROG}: interrupted: {summary_line(summary)} in {summary.seconds:.2f} s",
              file=sys.stderr)
        return EXIT_SIGNAL_BASE + (summary.signal or signal.SIGINT)
    if summary.converted + summary.warned + summary.failed + summary.done_before == 0:
        if not args.quiet and summary.files:
            print(f"{PROG}: {summary_line(summary)}", file=sys.stderr)
        if not summary.errors:
            print(f"{PROG}: no presentations found", file=sys.stderr)
        return EXIT_SOME_FAILED
    if not args.quiet:
        print(f"{PROG}: {summary_line(summary)} in {summary.seconds:.2f} s "
              f"({_counted(summary.parts, 'part', 'parts')}, "
              f"{_counted(workers, 'worker', 'workers')})", file=sys.stderr)
    return EXIT_OK if summary.failed == 0 and not summary.errors else EXIT_SOME_FAILED


if __name__ == "__main__":
    sys.exit(main())
