# SPDX-License-Identifier: Apache-2.0
"""Batches of presentations converted on a Dask cluster.

>>> from distributed import Client
>>> import sddconv.dask
>>> summary = sddconv.dask.convert(["decks/"], Client("tcp://scheduler:8786"), "out/",
...                                recursive=True)

The client lists the inputs and sends them to the workers in partitions; a
worker reads each document's bytes (a path on a file system all workers see,
or any fsspec URL they can open), converts it and writes the partition's
JSON lines to ``OUTDIR/part-RUN-NNNNN.jsonl`` itself: one line per converted
document, the line ``sddconv json`` writes for it among several. The client
keeps ``OUTDIR/manifest.jsonl``, the manifest of ``sddconv json -o OUTDIR``
(docs/manifest.md): one line per input, made by the same library, so that a
line is byte for byte the command line's for the same input apart from its
output (the part file instead of ``NAME.json``). Like the command line's, it
covers the folder across runs, and ``skip_existing`` leaves out the inputs it
lists as done with the same content.

Directories are listed as the command line lists them (the same library):
every regular file is an input, and one that is no presentation is listed as
``skipped`` with what it is. Every file is written under a temporary name and
renamed; a partition always writes the same part file, so a partition the
scheduler runs again after losing a worker replaces its part whole.
The command line is ``python3 -m sddconv.dask``.
"""

from __future__ import annotations

import contextlib
import dataclasses
import hashlib
import os
import signal
import sys
import threading
import time
import uuid
from typing import (IO, Any, Callable, Dict, Iterable, Iterator, List, Optional, Sequence,
                    Tuple)

from .. import _sddconv

__all__ = ["convert", "list_inputs", "Summary", "DEFAULT_PARTITION_SIZE", "MAX_DOCUMENT_BYTES",
           "MAX_SCAN_DEPTH"]

# Documents per partition: enough that scheduling costs little beside the
# conversions, few enough that a lost worker costs little to redo.
DEFAULT_PARTITION_SIZE = 100
# A worker holds one document's bytes at a time per thread; larger inputs
# are reported as failed instead of read.
MAX_DOCUMENT_BYTES = 1 << 30
# Times a partition whose workers were all lost (KilledWorker) is sent
# again, under a new key, before its documents are reported as failed.
_RESUBMITS = 2

# Directory levels a recursive scan descends at most, as on the command line.
MAX_SCAN_DEPTH = _sddconv.MAX_SCAN_DEPTH
# Partitions in flight at once per worker thread: enough to keep every
# thread busy, few enough that a stop waits for little.
_IN_FLIGHT_PER_THREAD = 2


@dataclasses.dataclass
class Summary:
    """What a run did."""

    files: int
    converted: int  # converted clean
    failed: int
    parts: int
    seconds: float
    manifest: str
    failures: List[Tuple[str, str]]  # (path, reason) of each failed input, in input order
    skipped: int = 0  # files of a scan that are no presentations
    errors: List[str] = dataclasses.field(default_factory=list)  # directories not read
    done_before: int = 0  # left out by skip_existing
    not_started: int = 0  # left out by a stop (Ctrl-C)
    interrupted: bool = False
    signal: int = 0  # the signal that stopped the run (SIGINT, SIGTERM), or 0
    warned: int = 0  # converted, with warnings (counted apart from clean ones)


def part_name(run: str, number: int) -> str:
    """A run's part files are its own: a partition of an interrupted run
    that ends late never overwrites a later run's part."""
    return f"part-{run}-{number:05d}.jsonl"


def _is_url(path: str) -> bool:
    return "://" in path


def _fsspec_lister(fs: Any) -> Callable[[str], List[Tuple[str, str]]]:
    """A directory of an fsspec file system as the library's scan lists it:
    each entry's URL and whether it is a file, a directory or neither (a
    symbolic link to a directory is neither, so the scan does not follow
    it). The scan's rules themselves are the library's."""

    def entries(directory: str) -> List[Tuple[str, str]]:
        out = []
        for e in fs.ls(directory, detail=True):
            kind = e.get("type")
            if kind == "directory" and e.get("islink"):
                kind = "other"
            out.append((fs.unstrip_protocol(e["name"]),
                        kind if kind in ("file", "directory") else "other"))
        return out

    return entries


def _expand(paths: Iterable[str], recursive: bool, extensions: Sequence[str],
            errors: List[str]) -> List[Tuple[str, bool]]:
    """(path, found in a directory) of each input."""
    out: List[Tuple[str, bool]] = []
    local: List[str] = []

    def flush() -> None:
        # this machine's paths go to the command line's scan, as bytes
        if local:
            found, unread, _ = _sddconv.scan([os.fsencode(p) for p in local], recursive,
                                             list(extensions))
            out.extend((os.fsdecode(f), from_scan) for f, _, from_scan in found)
            errors.extend(unread)
            local.clear()

    for p in paths:
        p = os.fsdecode(os.fspath(p))
        if _is_url(p):
            flush()
            import fsspec

            fs, root = fsspec.core.url_to_fs(p)
            if fs.isdir(root):
                found, unread = _sddconv.scan_listed(p, recursive, list(extensions),
                                                     _fsspec_lister(fs))
                out.extend((f, True) for f in found)
                errors.extend(unread)
            else:
                out.append((p, False))
        else:
            local.append(p)
    flush()
    return out


def list_inputs(paths: Iterable[str], recursive: bool = False,
                extensions: Optional[Sequence[str]] = None,
                errors: Optional[List[str]] = None) -> List[str]:
    """The inputs as the command line expands them (the same library): a
    file stands for itself (whatever its name or content), a directory for
    every regular file in it (and with ``recursive`` in its subdirectories,
    at most ``MAX_SCAN_DEPTH`` levels down, symbolic links to directories
    not followed), in name order; ``extensions`` (``["sdd", "vor"]``, any
    case) narrows the files of directories. What a file is gets decided when
    a worker reads it: one that is no presentation is listed as skipped. A
    path that does not exist is kept, so that its conversion reports it.
    fsspec URLs (``s3://...``, ``file://...``) are expanded the same way
    through fsspec.

    A directory that cannot be read, or lies too deep, adds a line to
    ``errors`` ("DIR: cannot read the directory: Permission denied"); without
    an ``errors`` list it raises OSError."""
    unread: List[str] = []
    listed = _expand(paths, recursive, extensions or (), unread)
    if unread and errors is None:
        raise OSError("; ".join(unread))
    if errors is not None:
        errors.extend(unread)
    return [p for p, _ in listed]


def _read_bytes(path: str, limit: int) -> bytes:
    if _is_url(path):
        import fsspec

        with fsspec.open(path, "rb") as f:
            return f.read(limit + 1)
    with open(path, "rb") as f:
        return f.read(limit + 1)


def _os_reason(e: OSError) -> str:
    """The command line's words for a file that cannot be opened."""
    if isinstance(e, FileNotFoundError):
        return "no such file"
    if isinstance(e, IsADirectoryError):
        return "is a directory"
    return f"cannot be read: {e.strerror or e}"


def _name_bytes(path: str) -> bytes:
    """The input's name as the manifest keeps it: the file system's bytes."""
    return path.encode("utf-8", "surrogateescape") if _is_url(path) else os.fsencode(path)


# One input of a partition: (index, path, found in a directory, the size
# and SHA-256 an earlier run did it from or None).
_Item = Tuple[int, str, bool, Optional[Tuple[int, str]]]


def _convert_partition(part: str, items: Sequence[_Item], outdir: str, encoding: str,
                       limit: int) -> List[Tuple[int, str, str, Optional[str]]]:
    """Runs on a worker: converts the partition's documents and writes its
    part file (temporary name, then renamed; none when no document
    converted). Returns (input index, status, reason, manifest line) for
    each input; the line is None for one done before, whose earlier line
    stays."""
    records: List[Tuple[int, str, str, Optional[str]]] = []
    converted = 0
    with _atomic_file(os.path.join(outdir, part), "wb") as out:
        for index, path, from_scan, before in items:
            name = _name_bytes(path)
            try:
                data = _read_bytes(path, limit)
            except OSError as e:
                reason = _os_reason(e)
                records.append((index, "failed", reason,
                                _sddconv.failed_line(name, encoding, reason)))
                continue
            if len(data) > limit:
                reason = f"larger than {limit} bytes; not read"
                records.append((index, "failed", reason,
                                _sddconv.failed_line(name, encoding, reason)))
                continue
            if before is not None and before == (len(data), hashlib.sha256(data).hexdigest()):
                records.append((index, "done", "", None))
                continue
            doc, line, status, reason = _sddconv.batch_document(name, data, from_scan,
                                                                 encoding, part.encode())
            del data
            if doc is not None:
                out.write(doc.encode("utf-8"))
                out.write(b"\n")
                converted += 1
            records.append((index, status, reason, line))
        out.keep = converted > 0
    return records


def _worker_ready() -> str:
    """Runs on each worker before the batch: the module loads there."""
    return _sddconv.filter_path()


class _PartFile:
    def __init__(self, f: IO[bytes]) -> None:
        self.file = f
        self.keep = True  # False: nothing worth a file was written

    def write(self, data: bytes) -> None:
        self.file.write(data)


@contextlib.contextmanager
def _atomic_file(path: str, mode: str) -> Iterator[_PartFile]:
    """A file that appears at `path` whole or not at all: written under a
    temporary name, synced, then renamed (or dropped when the writer says
    it is not to be kept); removed if the writer fails."""
    temp = f"{path}.{uuid.uuid4().hex}.tmp"
    try:
        with open(temp, mode) as f:
            out = _PartFile(f)
            yield out
            f.flush()
            os.fsync(f.fileno())
        if out.keep:
            os.replace(temp, path)
        else:
            os.unlink(temp)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def _remove_leftovers(outdir: str, manifest: str) -> None:
    """Temporary files of lost attempts, and part files the manifest no
    longer names (of earlier runs, or of partitions stopped by Ctrl-C)."""
    named = _sddconv.manifest_outputs(manifest)
    with os.scandir(outdir) as it:
        for e in it:
            n = e.name
            if not n.startswith("part-"):
                continue
            if (n.endswith(".tmp") or n.endswith(".jsonl")) and os.fsencode(n) not in named:
                try:
                    os.unlink(e.path)
                except OSError:
                    pass


def convert(paths: Iterable[str], client: Any, outdir: str, *,
            partition_size: int = DEFAULT_PARTITION_SIZE, recursive: bool = False,
            extensions: Optional[Sequence[str]] = None, encoding: Optional[str] = None,
            progress: Optional[bool] = None, max_document_bytes: int = MAX_DOCUMENT_BYTES,
            skip_existing: bool = False) -> Summary:
    """Converts the presentations at ``paths`` (files, directories, fsspec
    URLs, listed as :func:`list_inputs` lists them; ``recursive`` descends
    into subdirectories, ``extensions`` narrows directories) on the cluster of
    ``client`` (a ``distributed.Client``) into ``outdir`` (a directory every
    worker can write, created when missing): ``part-RUN-NNNNN.jsonl`` and
    ``manifest.jsonl``. ``partition_size`` documents go to a worker at a
    time. ``skip_existing`` leaves out inputs the manifest lists as done with
    the same content (a worker reads and hashes them, and converts none).
    ``progress``: a progress line on standard error (default: when it is a
    terminal). Returns a :class:`Summary`; documents that fail are in it and
    in the manifest, with the command line's reasons, and so are the
    directories that could not be read (``Summary.errors``).

    SIGINT (Ctrl-C) or SIGTERM, called from the main thread, stops the run as
    on the command line: no new partition is sent, the partitions under way
    finish and their lines go into the manifest, and the summary says
    ``interrupted``; a second one while they finish leaves them and raises
    KeyboardInterrupt.
    """
    from distributed import as_completed

    if not isinstance(partition_size, int) or partition_size < 1:
        raise ValueError("partition_size must be a positive integer")
    if encoding is not None and not _sddconv.encoding_usable(encoding):
        raise ValueError(f'unknown encoding "{encoding}" (see iconv -l)')
    started = time.monotonic()
    outdir = os.fspath(outdir)
    os.makedirs(outdir, exist_ok=True)
    encoding = encoding or ""
    errors: List[str] = []
    listed = _expand(paths, recursive, extensions or (), errors)
    manifest_path = os.path.join(outdir, "manifest.jsonl")
    manifest = _sddconv.Manifest(manifest_path)
    items: List[_Item] = []
    for i, (p, from_scan) in enumerate(listed):
        before = manifest.done_before(_name_bytes(p), encoding, outdir) if skip_existing else None
        items.append((i, p, from_scan, before))
    partitions = [items[i:i + partition_size] for i in range(0, len(items), partition_size)]

    client.run(_worker_ready)
    threads = sum(w.get("nthreads", 1) for w in client.scheduler_info()["workers"].values())
    in_flight = max(1, threads * _IN_FLIGHT_PER_THREAD)
    run = uuid.uuid4().hex[:8]
    if progress is None:
        progress = sys.stderr.isatty()

    owner: Dict[str, Tuple[int, int]] = {}

    def submit(number: int, attempt: int) -> Any:
        f = client.submit(_convert_partition, part_name(run, number), partitions[number], outdir,
                          encoding, max_document_bytes,
                          key=f"sddconv-part-{number:05d}-{run}-{attempt}", pure=False)
        owner[f.key] = (number, attempt)
        return f

    status: List[Optional[Tuple[str, str]]] = [None] * len(items)  # (status, reason)
    sent = 0
    interrupted = False
    pending = as_completed()

    def send_more() -> None:
        nonlocal sent
        while not interrupted and sent < len(partitions) and pending.count() < in_flight:
            pending.add(submit(sent, 0))
            sent += 1

    # Results wait here until every partition before theirs is in, so that
    # the manifest's lines come in input order, as the command line's do.
    waiting: Dict[int, List[Tuple[int, str, str, Optional[str]]]] = {}
    written = 0

    def write_in_order(everything: bool = False) -> None:
        nonlocal written
        lines = []
        while waiting and (written in waiting or everything):
            number = written if written in waiting else min(waiting)
            lines.extend(line for _, _, _, line in waiting.pop(number) if line is not None)
            written = number + 1
        if lines:
            manifest.append("".join(lines))

    def take(number: int, records: List[Tuple[int, str, str, Optional[str]]]) -> None:
        for index, st, reason, line in records:
            # A warned document's line carries "warnings" (the command line's
            # rule); it is counted apart from the clean ones.
            if st == "converted" and line is not None and '"warnings":' in line:
                st = "warned"
            status[index] = (st, reason)
        waiting[number] = records
        write_in_order()

    def lost(number: int, reason: str) -> None:
        take(number, [(index, "failed", reason,
                       _sddconv.failed_line(_name_bytes(path), encoding, reason))
                      for index, path, _, _ in partitions[number]])

    # Ctrl-C (or SIGTERM): no new partition is sent; the loop sees the stop
    # when the next partition under way comes in. A second one raises.
    stop_signal = 0

    def on_signal(signum: int, frame: Any) -> None:
        nonlocal stop_signal, interrupted
        if stop_signal:
            raise KeyboardInterrupt
        stop_signal = signum
        interrupted = True

    handlers = {}
    if threading.current_thread() is threading.main_thread():
        handlers = {sig: signal.signal(sig, on_signal) for sig in (signal.SIGINT, signal.SIGTERM)}

    done_parts = 0
    try:
        send_more()
        for f in pending:
            number, attempt = owner.pop(f.key)
            try:
                take(number, f.result())
            except Exception as e:  # the task failed or its workers were lost
                from distributed import KilledWorker

                if isinstance(e, KilledWorker) and attempt < _RESUBMITS and not interrupted:
                    f.release()
                    pending.add(submit(number, attempt + 1))
                    continue
                lost(number, "the workers converting it were lost" if isinstance(e, KilledWorker)
                     else f"internal error: {type(e).__name__}: {e}")
            f.release()
            done_parts += 1
            if progress:
                sys.stderr.write(f"\r\033[K[{done_parts}/{len(partitions)} parts]")
                sys.stderr.flush()
            send_more()
    finally:
        if progress:
            sys.stderr.write("\r\033[K")
        for sig, handler in handlers.items():
            signal.signal(sig, handler)
        write_in_order(everything=True)
        manifest.finish()
        _remove_leftovers(outdir, manifest_path)

    failures = [(items[i][1], st[1]) for i, st in enumerate(status)
                if st is not None and st[0] == "failed"]
    count = lambda what: sum(1 for st in status if st is not None and st[0] == what)  # noqa: E731
    return Summary(files=len(items), converted=count("converted"), failed=len(failures),
                   parts=sent, seconds=time.monotonic() - started, manifest=manifest_path,
                   failures=failures, skipped=count("skipped"), errors=errors,
                   done_before=count("done"), not_started=sum(1 for st in status if st is None),
                   interrupted=interrupted, signal=stop_signal, warned=count("warned"))
