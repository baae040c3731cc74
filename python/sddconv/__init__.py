# SPDX-License-Identifier: Apache-2.0
"""StarOffice Impress and Draw presentations (binary compound files, ``*.sdd``,
``*.sda``) as text and JSON, from Python.

>>> import sddconv
>>> doc = sddconv.read("deck.sdd")          # the JSON of ``sddconv json``, as a dict
>>> text = sddconv.text("deck.sdd")         # the text of ``sddconv text``
>>> png = sddconv.render("deck.sdd", format="png", width=400)   # slide 1 as PNG bytes
>>> pictures = sddconv.images("deck.sdd")   # each embedded picture once, as stored
>>> for section in sddconv.iter_sections("deck.sdd"):   # one section at a time
...     pass
>>> for doc in sddconv.read_many(paths, threads=8):   # many, on threads of its own
...     pass

A *source* is a path (``str`` or ``os.PathLike``), the document's bytes
(``bytes``, ``bytearray``, ``memoryview``) or a binary file object (anything
with ``read()`` that returns bytes). Bytes and file objects are read from
memory, never through a temporary file.

A document that cannot be converted raises a subclass of :class:`Error`
(a path that does not exist or cannot be read raises the usual
:class:`OSError` subclasses). The words are those of the command line.

The GIL is released while a document is read, so documents read on several
threads at once are converted in parallel; every function may be called from
any number of threads. Making a dict needs the GIL, though: for many
documents :func:`read_many` is faster than ``read`` from a pool of threads.
"""

from __future__ import annotations

import collections as _collections
import errno as _errno
import os as _os
from typing import Any, BinaryIO, Dict, Iterable, Iterator, List, Optional, Union

from . import _sddconv

# the version sddconv --version prints
__version__: str = _sddconv.__version__

__all__ = [
    "__version__",
    "read",
    "read_many",
    "text",
    "iter_sections",
    "render",
    "images",
    "Error",
    "NotACompoundFile",
    "DamagedFile",
    "NotAPresentation",
    "Protected",
    "FilterError",
    "Source",
]

Source = Union[str, "_os.PathLike[str]", "_os.PathLike[bytes]", bytes, bytearray, memoryview,
               BinaryIO]

# Name a document read from memory has in the results ("file" in JSON) when
# none is given and a file object has none.
_MEMORY_NAME = "<memory>"


class Error(Exception):
    """A document that could not be converted.

    ``reason`` holds the plain words the command line prints after
    ``sddconv: FILE:``, ``source`` the path or name of the document.
    """

    def __init__(self, reason: str, source: Optional[str] = None) -> None:
        super().__init__(reason, source)
        self.reason = reason
        self.source = source

    def __str__(self) -> str:
        return f"{self.source}: {self.reason}" if self.source else self.reason


class NotACompoundFile(Error):
    """The bytes are not a compound file at all (not a StarOffice document)."""


class NotAPresentation(Error):
    """A compound file without a drawing stream: some other kind of document."""


class DamagedFile(Error):
    """A compound file cut short or overwritten: it starts as one, but its
    streams cannot be read."""


class Protected(Error):
    """The document is password-protected."""


class FilterError(Error):
    """The filter refused the document (a stream it needs is missing, or a
    status of its own), the reader stopped it (more sections or output than
    the document can hold, no progress), the filter library could not be
    loaded, or the conversion ran out of memory."""


# Kinds from _sddconv (numbers shared with _sddconv.cpp).
_KIND_NO_SUCH_FILE = 1
_KIND_UNREADABLE = 2
_KIND_IS_DIRECTORY = 3
_ERRORS = {
    4: NotACompoundFile,
    5: NotAPresentation,
    6: Protected,
    7: DamagedFile,
    8: FilterError,
}


def _error(kind: int, reason: str, name: str) -> Exception:
    # A path that cannot be opened is an OSError in Python's own words; the
    # command line's hints ("use -r") are not for a caller in Python.
    if kind == _KIND_NO_SUCH_FILE:
        return FileNotFoundError(_errno.ENOENT, _os.strerror(_errno.ENOENT), name)
    if kind == _KIND_IS_DIRECTORY:
        return IsADirectoryError(_errno.EISDIR, _os.strerror(_errno.EISDIR), name)
    if kind == _KIND_UNREADABLE:
        return OSError(reason, name)
    return _ERRORS.get(kind, FilterError)(reason, name)


def _raise(kind: int, reason: str, name: str) -> None:
    raise _error(kind, reason, name)


def _check_encoding(encoding: Optional[str]) -> None:
    if encoding is not None:
        if not isinstance(encoding, str):
            raise TypeError("encoding must be a str (an iconv name) or None")
        if not _sddconv.encoding_usable(encoding):
            raise ValueError(f'unknown encoding "{encoding}" (see iconv -l)')


class _Input:
    """A source resolved to a path or to bytes, with its name."""

    __slots__ = ("path", "data", "name", "encoding", "extended")

    def __init__(self, source: Source, name: Optional[str], encoding: Optional[str],
                 extended: bool, encoding_checked: bool = False) -> None:
        if not isinstance(extended, bool):
            raise TypeError("extended must be True or False")
        self.extended = extended
        if not encoding_checked:
            _check_encoding(encoding)
        self.encoding = encoding or ""
        if name is not None and not isinstance(name, str):
            raise TypeError("name must be a str or None")
        self.path: Optional[str] = None
        self.data: Optional[Union[bytes, memoryview]] = None
        if isinstance(source, bytes):
            self.data = source
        elif isinstance(source, memoryview) and source.readonly and source.c_contiguous:
            self.data = source  # read where it is
        elif isinstance(source, (bytearray, memoryview)):
            # A copy: the caller may change a mutable buffer while the
            # document is read on another thread.
            self.data = bytes(source)
        elif isinstance(source, (str, _os.PathLike)):
            self.path = _os.fsdecode(_os.fspath(source))
        elif callable(getattr(source, "read", None)):
            data = source.read()
            if not isinstance(data, (bytes, bytearray, memoryview)):
                raise TypeError("the file object must be opened in binary mode ('rb')")
            self.data = bytes(data)
            if name is None:
                file_name = getattr(source, "name", None)
                if isinstance(file_name, (str, bytes)):
                    name = _os.fsdecode(file_name)
        else:
            raise TypeError(
                "source must be a path, os.PathLike, bytes, bytearray, memoryview or a binary "
                f"file object, not {type(source).__name__}")
        if self.path is not None:
            self.name = name if name is not None else self.path
        else:
            self.name = name if name is not None else _MEMORY_NAME

    def picture(self, format: str, slide: int, width: int) -> bytes:
        kind, reason, out = _sddconv.picture(self.path, self.data, self.name, self.encoding,
                                             self.extended, format, slide, width)
        if kind == -1:
            raise IndexError(reason)
        if kind:
            _raise(kind, reason, self.name)
        return out

    def images(self) -> List[Dict[str, Any]]:
        kind, reason, out = _sddconv.images(self.path, self.data, self.name, self.encoding)
        if kind:
            _raise(kind, reason, self.name)
        return out

    def read(self, placeholders: bool = False, tika: bool = False) -> Any:
        if tika:
            kind, reason, out = _sddconv.read_tika(self.path, self.data, self.name,
                                                   self.encoding, self.extended)
        else:
            kind, reason, out = _sddconv.read(self.path, self.data, self.name, self.encoding,
                                              self.extended, placeholders)
        if kind:
            _raise(kind, reason, self.name)
        return out

    def render(self, json: bool, notes: bool = True) -> str:
        kind, reason, out = _sddconv.render(self.path, self.data, self.name, self.encoding,
                                            self.extended, json, notes)
        if kind:
            _raise(kind, reason, self.name)
        return out


def read(source: Source, *, encoding: Optional[str] = None, extended: bool = True,
         name: Optional[str] = None, placeholders: bool = False,
         keys: str = "sddconv") -> Any:
    """Reads one presentation and returns it as a dict: the object
    ``sddconv json`` writes for the document (docs/json.md), equal to
    ``json.loads`` of that output.

    Keys (format 3): ``format``, ``file`` (the path, the file object's name,
    ``name``, or ``"<memory>"``), ``type``, ``document`` ({kind, application,
    classId, typeName, formatName}), ``extended``, ``encoding`` ({name,
    source, charset}), ``metadata`` ({key: {id, value[, iso][, name]}}),
    ``versions`` ([{first, second, date, dateIso}]), ``sections`` and
    ``warnings`` ([str]). Each section is ``{"slide": int, "page": {width,
    height, unit, orientation, stored}, "header": rect, "frames": [...],
    "notes": [...]}``, each frame ``{"rect": rect, "flags": int[, "kind",
    "kindId", "layer", "master", "groupDepth", "placeholder",
    "placeholderKind", "rotation", "shear", "arc", "polygons", "points"],
    "paragraphs": [str, ...]}`` with rect
    ``{left, top, right, bottom}``.

    ``source``: a path, os.PathLike, bytes, bytearray, memoryview or binary
    file object. ``encoding``: an iconv name that overrides the document's
    own character set (``--encoding``). ``extended``: the filter's extended
    output (page sizes, object kinds, notes, fields in place, dates with their
    time of day); False gives the plain output (``--plain``). ``name``: the
    document's name in the result instead of the default. ``placeholders``:
    True lists the empty presentation placeholders ("Click to add notes")
    too, marked ``"placeholder": True`` with their ``placeholderKind``, as
    ``sddconv json --placeholders``; by default they are left out.
    ``keys="tika"``: instead of the dict, the list ``sddconv json
    --keys=tika`` writes (the content-extraction server's metadata list,
    docs/json.md; placeholders never).

    Raises NotACompoundFile, NotAPresentation, DamagedFile, Protected or
    FilterError (all subclasses of sddconv.Error) when the document cannot
    be converted; FileNotFoundError, IsADirectoryError or OSError for a path
    that cannot be read; ValueError for an unknown encoding.
    """
    if not isinstance(placeholders, bool):
        raise TypeError("placeholders must be True or False")
    if keys not in ("sddconv", "tika"):
        raise ValueError(f"keys must be 'sddconv' or 'tika', not {keys!r}")
    return _Input(source, name, encoding, extended).read(placeholders, keys == "tika")


# Threads read_many may start at most (the module's bound).
_MAX_READ_THREADS = _sddconv.MAX_READ_THREADS


def read_many(sources: Iterable[Source], *, threads: Optional[int] = None,
              encoding: Optional[str] = None, extended: bool = True,
              placeholders: bool = False) -> Iterator[Union[Dict[str, Any], Exception]]:
    """Reads many presentations on ``threads`` threads of the module's own
    (default: the number of processors) and yields, in the order of
    ``sources``, each one's dict as :func:`read` returns it, or for one that
    cannot be converted the exception ``read`` would raise (an instance of
    :class:`Error` or :class:`OSError`), not raised.

    The documents are converted without the GIL, several at once, and the
    calling thread makes their dicts; for many documents this is several
    times faster than ``read`` called from a pool of Python threads, where
    every thread waits for the GIL to make its dict. ``sources`` is taken
    lazily, no more than twice ``threads`` documents ahead of what was
    yielded: it may be a generator of any length. Each source is a path,
    bytes or a binary file object as for ``read``; a file object is read at
    once and named by its ``name``. A source of none of these kinds raises
    TypeError from the iterator. Closing the iterator early (``close()``,
    or leaving a ``for`` loop) waits for the documents under way and gives
    up the rest.

    ``encoding``, ``extended`` and ``placeholders`` as for :func:`read`;
    they are checked at the call.
    """
    if threads is None:
        threads = min(_os.cpu_count() or 1, _MAX_READ_THREADS)
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError("threads must be an int or None")
    if not 1 <= threads <= _MAX_READ_THREADS:
        raise ValueError(f"threads must be 1 to {_MAX_READ_THREADS}")
    if not isinstance(extended, bool):
        raise TypeError("extended must be True or False")
    if not isinstance(placeholders, bool):
        raise TypeError("placeholders must be True or False")
    _check_encoding(encoding)
    reader = _sddconv.ManyReader(encoding or "", extended, placeholders, threads)
    ahead = 2 * threads

    def results() -> Iterator[Union[Dict[str, Any], Exception]]:
        names: "_collections.deque[str]" = _collections.deque()  # put, not yet taken

        def take() -> Union[Dict[str, Any], Exception]:
            kind, reason, out = reader.take()
            name = names.popleft()
            return out if kind == 0 else _error(kind, reason, name)

        try:
            for source in sources:
                src = _Input(source, None, encoding, extended, encoding_checked=True)
                reader.put(src.path, src.data, src.name)
                names.append(src.name)
                if len(names) >= ahead:
                    yield take()
            while names:
                yield take()
        finally:
            reader.close()

    return results()


def text(source: Source, *, encoding: Optional[str] = None, extended: bool = True,
         name: Optional[str] = None, notes: bool = True) -> str:
    """Reads one presentation and returns its text as a str: what
    ``sddconv text`` prints. Sections are apart by a form feed on a line of
    its own (``"\\f\\n"``), frames by an empty line, one line per paragraph;
    a slide's notes follow it under ``--- notes ---``. ``notes=False`` leaves
    the notes out (``sddconv text --no-notes``).

    Other arguments and exceptions as for :func:`read`.
    """
    if not isinstance(notes, bool):
        raise TypeError("notes must be True or False")
    return _Input(source, name, encoding, extended).render(False, notes)


# Pixels across a PNG may have at most (as the command line's --width).
_MAX_WIDTH = 20000


def render(source: Source, format: str = "svg", slide: Optional[int] = None,
           width: Optional[int] = None, *, encoding: Optional[str] = None,
           extended: bool = True, name: Optional[str] = None) -> bytes:
    """Draws one presentation and returns the picture's bytes: what
    ``sddconv svg``, ``png`` or ``pdf`` writes.

    ``format``: ``"svg"`` or ``"png"`` give one slide, ``slide`` (counted from
    1; default the first); ``"pdf"`` gives a page per slide at the stored page
    size, or the one ``slide`` named. ``width``: a PNG's pixels across
    (default 96 dots per inch of the page); only for ``"png"``.

    Raises IndexError when the document has no such slide, ValueError for an
    unknown format or a width out of range; otherwise as :func:`read`.
    """
    if format not in ("svg", "png", "pdf"):
        raise ValueError(f'format must be "svg", "png" or "pdf", not {format!r}')
    if slide is not None and (isinstance(slide, bool) or not isinstance(slide, int)):
        raise TypeError("slide must be an int or None")
    if slide is not None and slide < 1:
        raise IndexError("slides count from 1")
    if width is not None:
        if isinstance(width, bool) or not isinstance(width, int):
            raise TypeError("width must be an int or None")
        if format != "png":
            raise ValueError("width is for format=\"png\" only")
        if not 1 <= width <= _MAX_WIDTH:
            raise ValueError(f"width must be 1 to {_MAX_WIDTH} pixels")
    return _Input(source, name, encoding, extended).picture(format, slide or 0, width or 0)


def images(source: Source, *, encoding: Optional[str] = None,
           name: Optional[str] = None) -> List[Dict[str, Any]]:
    """The pictures of one presentation, each once however often it is
    shown, in the order they are first shown: what ``sddconv images``
    writes. Each is a dict: ``slide`` (the slide it is first shown on),
    ``number`` (its place among that slide's pictures), ``format``
    (``"png"``, ``"jpeg"``, ``"gif"``, ``"bmp"``, ``"wmf"``, ... or
    ``"unknown"``), ``bytes`` (as stored), ``sha256`` (of them), ``complete``
    (False when it was stored cut short) and ``suffix`` (the end of its file
    name there, ``"-3-1.png"``). A document without pictures gives ``[]``.

    Other arguments and exceptions as for :func:`read`.
    """
    return _Input(source, name, encoding, True).images()


def iter_sections(source: Source, *, encoding: Optional[str] = None, extended: bool = True,
                  name: Optional[str] = None,
                  placeholders: bool = False) -> Iterator[Dict[str, Any]]:
    """Yields the sections of one presentation one at a time, each the dict
    of ``read(source, placeholders=placeholders)["sections"][i]`` (see
    :func:`read`; ``placeholders=True`` lists the empty placeholders too).

    The document is read on a thread of its own while the caller takes the
    sections; no more than a few sections are held at once, however long the
    document is (its bytes are, for a bytes or file object source). Closing
    the iterator early (``close()``, or leaving a ``for`` loop) stops it.

    The source, ``encoding`` and ``name`` are checked at the call; a
    document that cannot be converted raises the exception :func:`read`
    would raise, from the iterator, after the sections read before the fault.
    """
    if not isinstance(placeholders, bool):
        raise TypeError("placeholders must be True or False")
    src = _Input(source, name, encoding, extended)
    reader = _sddconv.SectionReader(src.path, src.data, src.name, src.encoding, src.extended,
                                    placeholders)

    def sections() -> Iterator[Dict[str, Any]]:
        try:
            while True:
                piece = reader.next()
                if piece is None:
                    break
                yield piece
            kind, reason = reader.result()
            if kind:
                _raise(kind, reason, src.name)
        finally:
            reader.close()

    return sections()
