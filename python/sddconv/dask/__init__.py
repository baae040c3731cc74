# SPDX-License-Identifier: Apache-2.0
"""Batches of presentations converted on a Dask cluster.

>>> from distributed import Client
>>> import sddconv.dask
>>> summary = sddconv.dask.convert(["decks/"], Client("tcp://scheduler:8786"), "out/",
...                                recursive=True)

The client lists the inputs and sends them to the workers in partitions; a
worker reads each document's bytes (a path on a file system all workers see,
or any fsspec URL they can open), converts it and writes the partition's
JSON lines to ``OUTDIR/part-NNNNN.jsonl`` itself: one line per converted
document, the line ``sddconv json`` writes for it among several. The client
writes ``OUTDIR/manifest.jsonl``: one line per input with its path, size,
SHA-256, status ("converted", "failed", or "skipped" for another program's
compound file found in a directory), reason (the command line's plain
words, or null) and part (the part file holding its line, or null).

Directories are listed as ``sddconv json`` lists them: every regular file
that starts with the compound-file signature, whatever its name, narrowed
by ``extensions`` when given; symbolic links to directories are not
followed, and a recursive scan stops ``MAX_SCAN_DEPTH`` levels down.

Every file is written under a temporary name and renamed, and a partition
always writes the same part file: a partition that the scheduler runs again
after losing a worker replaces its part whole, so the outputs hold every
input exactly once. The command line is ``python3 -m sddconv.dask``.
"""

from __future__ import annotations

import contextlib
import dataclasses
import hashlib
import json
import os
import sys
import time
import uuid
from typing import IO, Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple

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
MAX_SCAN_DEPTH = 64
# The eight bytes every compound file starts with: the client reads them
# while listing a directory, so that only compound files become inputs.
_COMPOUND_HEAD = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
# The reader's kind for a compound file without a drawing stream (_sddconv.cpp).
_KIND_NOT_PRESENTATION = 5


@dataclasses.dataclass
class Summary:
    """What a run did."""

    files: int
    converted: int
    failed: int
    parts: int
    seconds: float
    manifest: str
    failures: List[Tuple[str, str]]  # (path, reason) of each failed input, in input order
    skipped: int = 0  # another program's compound files found in a directory
    errors: List[str] = dataclasses.field(default_factory=list)  # directories not read


def part_name(number: int) -> str:
    return f"part-{number:05d}.jsonl"


def _is_url(path: str) -> bool:
    return "://" in path


class _Local:
    """Directory listing on this machine's file system."""

    @staticmethod
    def entries(directory: str) -> List[Tuple[str, bool, bool]]:
        """(path, is a directory not reached through a symbolic link, is a
        regular file) of each entry."""
        with os.scandir(directory) as it:
            return [(e.path, _Local._is(e.is_dir, follow_symlinks=False), _Local._is(e.is_file))
                    for e in it]

    @staticmethod
    def _is(test: Any, **kw: Any) -> bool:
        try:
            return bool(test(**kw))
        except OSError:  # an entry that went away, or cannot be looked at
            return False

    @staticmethod
    def head(path: str) -> bytes:
        with open(path, "rb") as f:
            return f.read(len(_COMPOUND_HEAD))

    @staticmethod
    def name(path: str) -> str:
        return path


class _Remote:
    """Directory listing through fsspec; paths inside it are the file
    system's own, URLs outside."""

    def __init__(self, fs: Any) -> None:
        self.fs = fs

    def entries(self, directory: str) -> List[Tuple[str, bool, bool]]:
        out = []
        for e in self.fs.ls(directory, detail=True):
            link = bool(e.get("islink"))
            kind = e.get("type")
            out.append((e["name"], kind == "directory" and not link, kind == "file"))
        return out

    def head(self, path: str) -> bytes:
        with self.fs.open(path, "rb") as f:
            return f.read(len(_COMPOUND_HEAD))

    def name(self, path: str) -> str:
        return self.fs.unstrip_protocol(path)


def _wanted(path: str, extensions: Sequence[str]) -> bool:
    if not extensions:
        return True
    ext = os.path.splitext(os.path.basename(path))[1][1:].lower()
    return any(ext == e.lower() for e in extensions)


def _starts_like_compound(fs: Any, path: str) -> bool:
    """True when the file starts with the signature, or cannot be opened (its
    conversion then says why)."""
    try:
        return fs.head(path) == _COMPOUND_HEAD
    except OSError:
        return True


def _scan(fs: Any, root: str, recursive: bool, extensions: Sequence[str],
          errors: List[str]) -> List[str]:
    """The files of directory `root` that are inputs, in name order; each
    directory that cannot be read, or lies too deep, adds a line to
    `errors`."""
    found: List[str] = []

    def directory(path: str, depth: int) -> None:
        try:
            entries = fs.entries(path)
        except OSError as e:
            errors.append(f"{fs.name(path)}: cannot read the directory: {e.strerror or e}")
            return
        for entry, is_dir, is_file in entries:
            if is_dir:
                if not recursive:
                    continue
                if depth == MAX_SCAN_DEPTH:
                    errors.append(f"{fs.name(entry)}: more than {MAX_SCAN_DEPTH} "
                                  "directory levels; not read")
                    continue
                directory(entry, depth + 1)
            elif is_file and _wanted(entry, extensions) and _starts_like_compound(fs, entry):
                found.append(fs.name(entry))

    directory(root, 0)
    return sorted(found)


def _expand(paths: Iterable[str], recursive: bool, extensions: Sequence[str],
            errors: List[str]) -> List[Tuple[str, bool]]:
    """(path, found in a directory) of each input."""
    out: List[Tuple[str, bool]] = []
    for p in paths:
        p = os.fsdecode(os.fspath(p))
        if _is_url(p):
            import fsspec

            fs, root = fsspec.core.url_to_fs(p)
            if fs.isdir(root):
                out.extend((f, True) for f in _scan(_Remote(fs), root, recursive, extensions,
                                                    errors))
                continue
        elif os.path.isdir(p):
            out.extend((f, True) for f in _scan(_Local(), p, recursive, extensions, errors))
            continue
        out.append((p, False))
    return out


def list_inputs(paths: Iterable[str], recursive: bool = False,
                extensions: Optional[Sequence[str]] = None,
                errors: Optional[List[str]] = None) -> List[str]:
    """The inputs as the command line expands them: a file stands for itself
    (whatever its name or content), a directory for the regular files in it
    (and with ``recursive`` in its subdirectories, at most
    ``MAX_SCAN_DEPTH`` levels down, symbolic links to directories not
    followed) that start with the compound-file signature, whatever their
    name, in name order; ``extensions`` (``["sdd", "vor"]``, any case)
    narrows the files of directories. A path that does not exist is kept, so
    that its conversion reports it. fsspec URLs (``s3://...``,
    ``file://...``) are expanded the same way through fsspec.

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


def _convert_partition(number: int, items: Sequence[Tuple[int, str, bool]], outdir: str,
                       encoding: str, limit: int) -> List[Tuple[int, Dict[str, Any]]]:
    """Runs on a worker: converts the partition's documents and writes its
    part file (temporary name, then renamed). Returns (input index, manifest
    record) for each document."""
    records: List[Tuple[int, Dict[str, Any]]] = []
    with _atomic_file(os.path.join(outdir, part_name(number)), "wb") as out:
        for index, path, from_scan in items:
            rec: Dict[str, Any] = {"path": path, "size": None, "sha256": None,
                                   "status": "failed", "reason": None, "part": None}
            records.append((index, rec))
            try:
                data = _read_bytes(path, limit)
            except OSError as e:
                rec["reason"] = _os_reason(e)
                continue
            if len(data) > limit:
                rec["reason"] = f"larger than {limit} bytes; not read"
                continue
            rec["size"] = len(data)
            rec["sha256"] = hashlib.sha256(data).hexdigest()
            kind, reason, line = _sddconv.render(None, data, path, encoding, extended=True,
                                                 json=True)
            del data
            if kind:
                rec["reason"] = reason
                # another program's compound file met in a directory is not ours to read
                if kind == _KIND_NOT_PRESENTATION and from_scan:
                    rec["status"] = "skipped"
                continue
            out.write(line.encode("utf-8"))
            out.write(b"\n")
            rec["status"] = "converted"
            rec["part"] = part_name(number)
    return records


def _worker_ready() -> str:
    """Runs on each worker before the batch: the module loads there."""
    return _sddconv.filter_path()


@contextlib.contextmanager
def _atomic_file(path: str, mode: str) -> Iterator[IO[Any]]:
    """A file that appears at `path` whole or not at all: written under a
    temporary name, synced, then renamed; removed if the writer fails."""
    temp = f"{path}.{uuid.uuid4().hex}.tmp"
    try:
        with open(temp, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as out:
            yield out
            out.flush()
            os.fsync(out.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def _write_atomically(path: str, lines: Iterable[str]) -> None:
    with _atomic_file(path, "w") as out:
        for line in lines:
            out.write(line)
            out.write("\n")


def _remove_leftovers(outdir: str, parts: int) -> None:
    """Temporary files of lost attempts, and parts of an earlier run with
    more partitions than this one (they would hold documents the manifest
    does not name)."""
    with os.scandir(outdir) as it:
        for e in it:
            n = e.name
            stale_part = False
            if n.startswith("part-") and n.endswith(".jsonl"):
                digits = n[len("part-"):-len(".jsonl")]
                stale_part = digits.isdigit() and int(digits) >= parts
            temp = (n.startswith("part-") or n.startswith("manifest.jsonl")) and n.endswith(".tmp")
            if stale_part or temp:
                try:
                    os.unlink(e.path)
                except OSError:
                    pass


def convert(paths: Iterable[str], client: Any, outdir: str, *,
            partition_size: int = DEFAULT_PARTITION_SIZE, recursive: bool = False,
            extensions: Optional[Sequence[str]] = None, encoding: Optional[str] = None,
            progress: Optional[bool] = None, max_document_bytes: int = MAX_DOCUMENT_BYTES) -> Summary:
    """Converts the presentations at ``paths`` (files, directories, fsspec
    URLs, listed as :func:`list_inputs` lists them; ``recursive`` descends
    into subdirectories, ``extensions`` narrows directories) on the cluster of
    ``client`` (a ``distributed.Client``) into ``outdir`` (a directory every
    worker can write, created when missing): ``part-NNNNN.jsonl`` and
    ``manifest.jsonl``. ``partition_size`` documents go to a worker at a
    time. ``progress``: the distributed progress bar (default: when standard
    output is a terminal). Returns a :class:`Summary`; documents that fail
    are in it and in the manifest, with the command line's reasons, and so
    are the directories that could not be read (``Summary.errors``).
    """
    from distributed import as_completed
    from distributed.diagnostics.progressbar import progress as progress_bar

    if not isinstance(partition_size, int) or partition_size < 1:
        raise ValueError("partition_size must be a positive integer")
    if encoding is not None and not _sddconv.encoding_usable(encoding):
        raise ValueError(f'unknown encoding "{encoding}" (see iconv -l)')
    started = time.monotonic()
    outdir = os.fspath(outdir)
    os.makedirs(outdir, exist_ok=True)
    errors: List[str] = []
    listed = _expand(paths, recursive, extensions or (), errors)
    inputs = [p for p, _ in listed]
    items = [(i, p, from_scan) for i, (p, from_scan) in enumerate(listed)]
    partitions = [items[i:i + partition_size] for i in range(0, len(items), partition_size)]

    client.run(_worker_ready)
    run = uuid.uuid4().hex[:8]

    def submit(number: int, attempt: int) -> Any:
        f = client.submit(_convert_partition, number, partitions[number], outdir,
                          encoding or "", max_document_bytes,
                          key=f"sddconv-part-{number:05d}-{run}-{attempt}", pure=False)
        owner[f.key] = (number, attempt)
        return f

    owner: Dict[str, Tuple[int, int]] = {}
    futures = [submit(n, 0) for n in range(len(partitions))]
    if progress is None:
        progress = sys.stdout.isatty()
    if progress and futures:
        progress_bar(futures, notebook=False, multi=False)

    records: List[Optional[Dict[str, Any]]] = [None] * len(inputs)
    pending = as_completed(futures)
    for f in pending:
        number, attempt = owner.pop(f.key)
        try:
            result = f.result()
        except Exception as e:  # the task failed or its workers were lost
            from distributed import KilledWorker

            f.release()
            if isinstance(e, KilledWorker) and attempt < _RESUBMITS:
                pending.add(submit(number, attempt + 1))
                continue
            reason = ("the workers converting it were lost" if isinstance(e, KilledWorker)
                      else f"internal error: {type(e).__name__}: {e}")
            for index, path, _ in partitions[number]:
                records[index] = {"path": path, "size": None, "sha256": None,
                                  "status": "failed", "reason": reason, "part": None}
            try:
                os.unlink(os.path.join(outdir, part_name(number)))
            except OSError:
                pass
            continue
        f.release()
        for index, rec in result:
            records[index] = rec

    _remove_leftovers(outdir, len(partitions))
    manifest = os.path.join(outdir, "manifest.jsonl")
    _write_atomically(manifest, (json.dumps(r, ensure_ascii=False) for r in records))
    failures = [(r["path"], r["reason"]) for r in records if r and r["status"] == "failed"]
    skipped = sum(1 for r in records if r and r["status"] == "skipped")
    return Summary(files=len(inputs), converted=len(inputs) - len(failures) - skipped,
                   failed=len(failures), parts=len(partitions),
                   seconds=time.monotonic() - started, manifest=manifest, failures=failures,
                   skipped=skipped, errors=errors)
