# SPDX-License-Identifier: Apache-2.0
"""python3 -m sddconv.dask --scheduler ADDRESS -o OUTDIR [--partition-size N] [-r]
                        [--ext LIST] PATH...

Converts presentations on a Dask cluster into OUTDIR/part-NNNNN.jsonl and
OUTDIR/manifest.jsonl (see sddconv.dask). Directories are listed as
`sddconv json` lists them. Exit status: 0 all converted, 1 some failed, a
directory could not be read (or the run could not be done), 2 usage error.
"""

from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

from . import DEFAULT_PARTITION_SIZE, MAX_SCAN_DEPTH, convert

PROG = "sddconv.dask"
EXIT_OK, EXIT_SOME_FAILED, EXIT_USAGE = 0, 1, 2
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
regular file that starts with the compound-file signature, whatever its name
(.sdd, .sda, .sdp, .vor, none); --ext narrows that by extension. A compound
file of another program found so is skipped. Symbolic links to directories
are not followed; -r descends at most {MAX_SCAN_DEPTH} levels. A file named on
the command line is always an input.

Exit status: 0 all converted; 1 some input failed, a directory could not be
read, no presentations were found or the scheduler could not be reached;
2 usage error."""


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
    parser.add_argument("--connect-timeout", type=_positive, default=CONNECT_TIMEOUT,
                        metavar="SECONDS",
                        help=f"how long to wait for the scheduler (default {CONNECT_TIMEOUT})")
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="no progress bar and no summary line")
    args = parser.parse_args(argv)  # exits 2 on a usage error

    if os.path.exists(args.output) and not os.path.isdir(args.output):
        print(f"{PROG}: {args.output} is not a directory", file=sys.stderr)
        return EXIT_USAGE
    from .. import _sddconv

    if args.encoding is not None and not _sddconv.encoding_usable(args.encoding):
        print(f'{PROG}: unknown encoding "{args.encoding}" (see iconv -l)', file=sys.stderr)
        return EXIT_USAGE

    from distributed import Client

    try:
        client = Client(args.scheduler, timeout=args.connect_timeout)
    except (OSError, ValueError, TimeoutError) as e:
        print(f"{PROG}: cannot reach the scheduler at {args.scheduler}: {e}", file=sys.stderr)
        return EXIT_SOME_FAILED
    try:
        workers = len(client.scheduler_info().get("workers", {}))
        summary = convert(args.paths, client, args.output, partition_size=args.partition_size,
                          recursive=args.recursive, extensions=args.ext,
                          encoding=args.encoding,
                          progress=False if args.quiet else None)
    except KeyboardInterrupt:
        print(f"{PROG}: interrupted; the manifest of this run was not written", file=sys.stderr)
        return EXIT_SOME_FAILED
    except (OSError, ImportError) as e:
        # The output folder, or a worker that cannot load the package.
        print(f"{PROG}: {e}", file=sys.stderr)
        return EXIT_SOME_FAILED
    finally:
        client.close()
    for error in summary.errors:
        print(f"{PROG}: {error}", file=sys.stderr)
    for path, reason in summary.failures:
        print(f"{PROG}: {path}: {reason}", file=sys.stderr)
    if summary.files == 0:
        if not summary.errors:
            print(f"{PROG}: no presentations found", file=sys.stderr)
        return EXIT_SOME_FAILED
    if not args.quiet:
        skipped = f", {summary.skipped} skipped" if summary.skipped else ""
        print(f"{PROG}: {summary.files} files: {summary.converted} converted, {summary.failed} "
              f"failed{skipped} in {summary.seconds:.2f} s ({summary.parts} parts, {workers} "
              "workers)", file=sys.stderr)
    return EXIT_OK if summary.failed == 0 and not summary.errors else EXIT_SOME_FAILED


if __name__ == "__main__":
    sys.exit(main())
