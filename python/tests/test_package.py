# SPDX-License-Identifier: Apache-2.0
"""The sddconv package against the command line, its sources, its errors and
its threads."""

from __future__ import annotations

import base64
import hashlib
import io
import json
import os
import pathlib
import subprocess
import sys
import threading
import time

import pytest

import sddconv
from conftest import (BUILD, CORPUS, COMMAND_TIMEOUT, cli, cli_reason, make_documents,
                      many_slides, variant)

SAMPLE = BUILD / "samples" / "sample.sdd"
DOCUMENTS = [*CORPUS, SAMPLE]


@pytest.mark.parametrize("extended", [True, False], ids=["extended", "plain"])
@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: p.name)
def test_results_equal_the_command_line(path: pathlib.Path, extended: bool):
    mode = [] if extended else ["--plain"]
    expected_text = cli("text", *mode, str(path))
    expected_json = cli("json", *mode, str(path))
    assert expected_text.returncode == 0 and expected_json.returncode == 0
    assert sddconv.text(str(path), extended=extended) == expected_text.stdout.decode("utf-8")
    no_notes = cli("text", "--no-notes", *mode, str(path))
    assert sddconv.text(str(path), extended=extended, notes=False) == no_notes.stdout.decode()
    expected = json.loads(expected_json.stdout)
    got = sddconv.read(str(path), extended=extended)
    assert got == expected
    assert list(got) == list(expected)  # the members in the same order
    assert list(sddconv.iter_sections(str(path), extended=extended)) == expected["sections"]


@pytest.mark.parametrize("path", CORPUS, ids=lambda p: p.name)
def test_placeholders_as_the_command_line_lists_them(path: pathlib.Path):
    expected = cli("json", "--placeholders", str(path))
    assert expected.returncode == 0
    got = sddconv.read(str(path), placeholders=True)
    assert got == json.loads(expected.stdout)
    assert list(sddconv.iter_sections(str(path), placeholders=True)) == got["sections"]
    assert list(sddconv.iter_sections(str(path))) == sddconv.read(str(path))["sections"]
    frames = [f for s in got["sections"] for f in s["frames"] + s["notes"]]
    assert any(f.get("placeholder") for f in frames)
    assert not any("placeholder" in f for s in sddconv.read(str(path))["sections"]
                   for f in s["frames"] + s["notes"])


def test_values_met_again_read_as_the_command_line_and_containers_stay_apart(tmp_path):
    # The module makes each distinct string and integer of a document once;
    # texts that repeat within and across slides, that spell a key, that
    # are empty, non-ASCII or control characters, and coordinates beyond
    # the interpreter's small integers, negative ones among them.
    texts = ["left", "", "Straße 7", "Straße 7", "slide", "tab\there", "bell\x07", "left"]
    pages = []
    for n in range(3):
        pages.append({"value": 1, "objects": [
            {"kind": 16, "rect": [-300, 257, 28000, 1000000], "layer": 2, "paragraphs": texts},
            {"kind": 16, "rect": [-300, 257, 28000, 1000000], "layer": 2,
             "paragraphs": [texts[n], f"only on slide {n}"]}]})
        pages.append({"value": 2, "objects": []})
    (path,) = make_documents(tmp_path, [("repeats.sdd", variant(pages=pages))])
    expected = cli("json", str(path))
    assert expected.returncode == 0
    got = sddconv.read(str(path))
    assert got == json.loads(expected.stdout)
    frames = [f for s in got["sections"] for f in s["frames"] if f["rect"]["left"] == -300]
    assert len(frames) == 6 and frames[0]["paragraphs"][2] == "Straße 7"
    # Equal values, but every dict and list a container of its own.
    frames[0]["rect"]["left"] = 1
    frames[0]["paragraphs"].append("added")
    assert frames[1]["rect"]["left"] == -300 and frames[2]["rect"]["left"] == -300
    assert "added" not in frames[2]["paragraphs"]
    assert sddconv.read(str(path)) == json.loads(expected.stdout)


def test_a_document_with_pictures_reads_as_the_command_line(tmp_path):
    # The pictures stand after the sections, in the part of the dict made
    # from the document's head.
    png = {"kind": 22, "rect": [2000, 4000, 12000, 9000], "picture": "png"}
    pages = [{"value": 1, "objects": [png, {"kind": 22, "rect": [1000, 6000, 5000, 9000],
                                            "picture": "jpeg"}]},
             {"value": 2, "objects": []}, {"value": 1, "objects": [png]}]
    (path,) = make_documents(tmp_path, [("pictured.sdd", variant(pages=pages))])
    expected = cli("json", str(path))
    assert expected.returncode == 0
    expected = json.loads(expected.stdout)
    assert [len(p["uses"]) for p in expected["pictures"]] == [2, 1]
    assert sddconv.read(str(path)) == expected
    assert list(sddconv.read(str(path))) == list(expected)
    assert next(sddconv.read_many([str(path)])) == expected


def test_attributes_as_the_suite_shows_them():
    """Elternabend1998.sdd's greeting blue italic, go-oox-5.sdd's title
    centred and large, its group rectangles without a line; plainly none."""
    def frames(doc):
        return [f for s in doc["sections"] for f in s["frames"]]

    letter = next(p for p in CORPUS if "Elternabend1998" in p.name)
    runs = [r for f in frames(sddconv.read(str(letter)))
            for p in f.get("paragraphStyles", []) for r in p["runs"]]
    greeting = next(r for r in runs if r["text"] == "Freundliche Grüsse")
    assert (greeting["posture"], greeting["color"], greeting["font"]) == ("italic", "#0000ff",
                                                                           "times")
    slides = next(p for p in CORPUS if "go-oox-5" in p.name)
    doc = sddconv.read(str(slides))
    title = next(f for f in frames(doc) if f.get("kind") == "title")
    assert title["paragraphStyles"][0]["align"] == "center"
    assert title["paragraphStyles"][0]["runs"][0]["size"] == 1552
    grouped = [f for f in frames(doc) if f.get("groupDepth") == 1 and f.get("kind") == "rectangle"]
    assert grouped and all(f["style"]["line"]["style"] == "none" for f in grouped)
    assert not any("style" in f or "paragraphStyles" in f
                   for f in frames(sddconv.read(str(slides), extended=False)))


def test_encoding_override_equals_the_command_line():
    # A corpus file with text outside ASCII reads differently as MACINTOSH.
    path = str(next(p for p in CORPUS if "Bevoelkerung" in p.name))
    expected = cli("text", "--encoding", "MACINTOSH", path)
    assert expected.returncode == 0
    got = sddconv.text(path, encoding="MACINTOSH")
    assert got == expected.stdout.decode("utf-8")
    assert got != sddconv.text(path)
    assert sddconv.read(path, encoding="MACINTOSH")["encoding"]["source"] == "option"


def _sources(path: pathlib.Path):
    """(label, make source, expected "file") for every kind of source."""
    data = path.read_bytes()
    padded = b"\0" * 7 + data + b"\0" * 5
    return [
        ("str", lambda: str(path), str(path)),
        ("PathLike", lambda: path, str(path)),
        ("bytes", lambda: data, "<memory>"),
        ("bytearray", lambda: bytearray(data), "<memory>"),
        ("memoryview", lambda: memoryview(data), "<memory>"),
        ("memoryview slice", lambda: memoryview(padded)[7:-5], "<memory>"),
        ("writable memoryview", lambda: memoryview(bytearray(data)), "<memory>"),
        ("memoryview of ints", lambda: memoryview(data).cast("I"), "<memory>"),
        ("file object", lambda: open(path, "rb"), str(path)),
        ("BytesIO", lambda: io.BytesIO(data), "<memory>"),
    ]


@pytest.mark.parametrize("case", range(len(_sources(SAMPLE))),
                         ids=[c[0] for c in _sources(SAMPLE)])
def test_every_kind_of_source(case: int):
    path = next(p for p in CORPUS if "go-oox" in p.name)
    label, make, name = _sources(path)[case]
    expected = sddconv.read(str(path))
    source = make()
    try:
        got = sddconv.read(source)
    finally:
        if hasattr(source, "close"):
            source.close()
    assert got == {**expected, "file": name}
    source = make()
    try:
        assert sddconv.text(source) == sddconv.text(str(path))
    finally:
        if hasattr(source, "close"):
            source.close()
    assert sddconv.read(make(), name="given")["file"] == "given"


def test_a_buffer_changed_after_the_call_does_not_change_the_result():
    data = bytearray(SAMPLE.read_bytes())
    sections = sddconv.iter_sections(data)
    first = next(sections)
    data[:] = b"\0" * len(data)  # the package read a copy
    assert [first, *sections] == sddconv.read(SAMPLE)["sections"]


@pytest.mark.parametrize("source, error", [
    (12, TypeError),
    (None, TypeError),
    (io.StringIO("text"), TypeError),
])
def test_sources_that_are_not_documents(source, error):
    with pytest.raises(error):
        sddconv.read(source)


def test_arguments_are_checked_at_the_call():
    with pytest.raises(ValueError, match="unknown encoding"):
        sddconv.iter_sections(SAMPLE, encoding="NO-SUCH-CHARSET")
    with pytest.raises(TypeError):
        sddconv.text(SAMPLE, extended="yes")
    with pytest.raises(TypeError):
        sddconv.read(SAMPLE, name=3)
    with pytest.raises(TypeError):
        sddconv.read(SAMPLE, placeholders=1)
    with pytest.raises(TypeError):
        sddconv.iter_sections(SAMPLE, placeholders="yes")


# (bad input, exception); the words are the command line's.
ERROR_CASES = [
    ("protected", sddconv.Protected),
    ("no-drawing", sddconv.NotAPresentation),
    ("no-styles", sddconv.FilterError),
    ("text", sddconv.NotACompoundFile),
    ("empty", sddconv.NotACompoundFile),
    ("cut-short", sddconv.DamagedFile),
]


@pytest.mark.parametrize("which, error", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_each_kind_of_bad_input_raises_its_error(bad_inputs, which, error):
    path = bad_inputs[which]
    words = cli_reason(str(path))
    for source, name in ((str(path), str(path)), (path.read_bytes(), "<memory>")):
        for call in (sddconv.read, sddconv.text, lambda s: list(sddconv.iter_sections(s))):
            with pytest.raises(error) as raised:
                call(source)
            e = raised.value
            assert isinstance(e, sddconv.Error)
            assert (e.source, e.reason) == (name, words)
            assert str(e) == f"{name}: {words}"
    # Every kind is its own class: no bad input raises another's.
    others = {c[1] for c in ERROR_CASES} - {error}
    assert not any(issubclass(error, o) for o in others)


def test_paths_that_cannot_be_read_raise_os_errors_in_pythons_words(tmp_path):
    missing = str(tmp_path / "missing.sdd")
    with pytest.raises(FileNotFoundError) as e:
        sddconv.read(missing)
    assert str(e.value) == f"[Errno 2] No such file or directory: {missing!r}"
    with pytest.raises(IsADirectoryError) as e:
        sddconv.text(tmp_path)
    assert str(e.value) == f"[Errno 21] Is a directory: {str(tmp_path)!r}"  # no "use -r"
    with pytest.raises(FileNotFoundError):
        list(sddconv.iter_sections(tmp_path / "missing.sdd"))


def test_the_version_is_the_command_lines():
    out = cli("--version").stdout.decode().splitlines()[0]
    assert out == f"sddconv {sddconv.__version__}"


def test_a_filter_that_cannot_be_loaded_raises_filter_error(tmp_path):
    not_a_library = tmp_path / "libsddfilter.so"
    not_a_library.write_bytes(b"not a shared object")
    script = ("import sddconv\n"
              "try:\n"
              f"    sddconv.read({str(SAMPLE)!r})\n"
              "except sddconv.FilterError as e:\n"
              "    print('FilterError', e.reason)\n")
    env = {**os.environ, "SDDCONV_FILTER": str(not_a_library)}
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                       timeout=COMMAND_TIMEOUT)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith(f"FilterError cannot load the filter {not_a_library}: ")


@pytest.fixture(scope="module")
def long_document(tmp_path_factory) -> pathlib.Path:
    [path] = make_documents(tmp_path_factory.mktemp("long"), [("long.sdd", many_slides(10000))])
    return path


def test_iter_sections_yields_a_long_document_in_order_and_stops_early(long_document):
    count = 0
    for i, section in enumerate(sddconv.iter_sections(long_document)):
        assert section["frames"][-1]["paragraphs"] == [f"Slide {i}", f"Second line of {i}"]
        count += 1
    assert count == 10000
    # Closed after a few: the reading thread ends with it, and the iterator
    # is finished.
    sections = sddconv.iter_sections(long_document)
    assert [next(sections) for _ in range(3)][2]["frames"][-1]["paragraphs"][0] == "Slide 2"
    sections.close()
    assert next(sections, None) is None
    # Dropped without closing, before and after its first section.
    sddconv.iter_sections(long_document)
    started = sddconv.iter_sections(long_document)
    next(started)
    del started


def test_many_threads_at_once_get_the_serial_results(bad_inputs):
    sources = [(str(p), False) for p in DOCUMENTS] + [(p.read_bytes(), False) for p in CORPUS]
    sources += [(str(bad_inputs[w]), True) for w in ("protected", "cut-short", "no-drawing")]
    expected = []
    for source, bad in sources:
        if bad:
            with pytest.raises(sddconv.Error) as e:
                sddconv.read(source)
            expected.append((type(e.value), e.value.reason))
        else:
            expected.append((sddconv.read(source), sddconv.text(source)))

    rounds, threads = 6, 12
    failures = []

    def work(seed: int):
        try:
            for r in range(rounds):
                for k in range(len(sources)):
                    i = (k * 7 + seed + r) % len(sources)
                    source, bad = sources[i]
                    if bad:
                        try:
                            sddconv.text(source)
                            failures.append(f"{i} converted")
                        except sddconv.Error as e:
                            if (type(e), e.reason) != expected[i]:
                                failures.append(f"{i}: {e!r}")
                    elif r % 2:
                        if list(sddconv.iter_sections(source)) != expected[i][0]["sections"]:
                            failures.append(f"{i}: sections differ")
                    elif (sddconv.read(source), sddconv.text(source)) != expected[i]:
                        failures.append(f"{i}: result differs")
        except BaseException as e:  # noqa: B036 - reported below
            failures.append(repr(e))

    pool = [threading.Thread(target=work, args=(n,)) for n in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join(timeout=COMMAND_TIMEOUT)
    assert not any(t.is_alive() for t in pool)
    assert failures == []


def _outcome(read):
    """read()'s dict, or the (type, words, name) of what it raised."""
    try:
        return read()
    except (sddconv.Error, OSError) as e:
        return (type(e), getattr(e, "reason", None) or e.strerror, getattr(e, "source", None)
                or e.filename)


@pytest.mark.parametrize("threads", [1, 3, 16])
def test_read_many_yields_what_read_gives_in_order(bad_inputs, tmp_path, threads):
    # Paths, bytes and file objects, documents that fail among them (as
    # exception objects, in their places), more sources than threads.
    sources = [str(p) for p in DOCUMENTS] + [p.read_bytes() for p in CORPUS]
    sources += [str(bad_inputs[w]) for w in ("protected", "cut-short", "no-drawing", "text")]
    sources += [str(tmp_path / "missing.sdd"), str(tmp_path), *DOCUMENTS[:2]]
    expected = [_outcome(lambda s=s: sddconv.read(s, placeholders=True)) for s in sources]
    got = []
    for result in sddconv.read_many(sources * 2 + [open(SAMPLE, "rb")], threads=threads,
                                    placeholders=True):
        if isinstance(result, Exception):
            assert isinstance(result, (sddconv.Error, OSError))
            result = _outcome(lambda r=result: (_ for _ in ()).throw(r))
        got.append(result)
    assert got[:-1] == expected * 2
    assert got[-1] == sddconv.read(SAMPLE, placeholders=True)
    assert [e[0] for e in expected if isinstance(e, tuple)] == [
        sddconv.Protected, sddconv.DamagedFile, sddconv.NotAPresentation,
        sddconv.NotACompoundFile, FileNotFoundError, IsADirectoryError]


def test_read_many_takes_its_sources_lazily_and_stops_early(long_document):
    pulled = []

    def sources():
        for n in range(10_000):
            pulled.append(n)
            yield long_document if n % 2 else SAMPLE

    results = sddconv.read_many(sources(), threads=2)
    assert next(results)["file"] == str(SAMPLE)
    assert next(results)["file"] == str(long_document)
    assert len(pulled) <= 2 * 2 + 2  # no more than twice the threads ahead
    results.close()  # waits for the two under way, gives up the rest
    assert len(pulled) <= 6
    # Dropped while documents are under way, and a source of no known kind.
    dropped = sddconv.read_many([long_document] * 8, threads=4)
    next(dropped)
    del dropped
    with pytest.raises(TypeError):
        list(sddconv.read_many([SAMPLE, 12, SAMPLE]))


@pytest.mark.parametrize("kwargs, error", [
    ({"threads": 0}, ValueError),
    ({"threads": 10_000}, ValueError),
    ({"threads": True}, TypeError),
    ({"threads": "8"}, TypeError),
    ({"encoding": "NO-SUCH-CHARSET"}, ValueError),
    ({"extended": 1}, TypeError),
    ({"placeholders": "yes"}, TypeError),
])
def test_read_many_checks_its_arguments_at_the_call(kwargs, error):
    with pytest.raises(error):
        sddconv.read_many([SAMPLE], **kwargs)


def _longest_pause_while_converting(path: pathlib.Path) -> "tuple[float, float]":
    """(longest pause of this thread while another converts `path` four
    times, the time one conversion takes)."""
    started = time.monotonic()
    sddconv.text(path)
    one = time.monotonic() - started
    done = threading.Event()

    def convert():
        for _ in range(4):
            sddconv.text(path)
        done.set()

    t = threading.Thread(target=convert)
    last = time.monotonic()
    t.start()
    longest = 0.0
    while not done.is_set():
        now = time.monotonic()
        longest = max(longest, now - last)
        last = now
    t.join()
    return longest, one


def test_the_gil_is_free_while_a_document_is_read(long_document):
    # While one thread converts, this one keeps running: the longest pause
    # it sees is far below the time one conversion takes. With the GIL held
    # it would stand still for every conversion, in every attempt; a busy
    # machine may stop it once, so it has three.
    seen = []
    for _ in range(3):
        longest, one = _longest_pause_while_converting(long_document)
        if longest < one / 2:
            return
        seen.append(f"paused {longest:.3f} s; one conversion takes {one:.3f} s")
    pytest.fail("; ".join(seen))


def test_the_installed_package_works_from_its_prefix(tmp_path):
    # cmake --install into a fresh prefix: the package imports from there
    # alone and loads that prefix's libraries and filter.
    prefix = tmp_path / "prefix"
    r = subprocess.run([os.environ.get("SDDCONV_CMAKE", "cmake"), "--install", str(BUILD),
                        "--prefix", str(prefix)], capture_output=True, text=True,
                       timeout=COMMAND_TIMEOUT)
    assert r.returncode == 0, r.stderr
    site = prefix / "lib" / "python3" / "dist-packages"
    script = ("import sddconv, sys\n"
              "print(sddconv.__file__)\n"
              "print(sddconv._sddconv.filter_path())\n"
              f"sys.stdout.write(sddconv.text({str(SAMPLE)!r}))\n")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "SDDCONV_FILTER")}
    env["PYTHONPATH"] = str(site)
    r = subprocess.run([sys.executable, "-c", script], env=env, cwd=tmp_path,
                       capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
    assert r.returncode == 0, r.stderr
    module, filter_path, text = r.stdout.split("\n", 2)
    assert pathlib.Path(module).is_relative_to(site)
    assert pathlib.Path(filter_path).resolve().is_relative_to(prefix.resolve())
    assert text == cli("text", str(SAMPLE)).stdout.decode("utf-8")


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: p.name)
def test_render_gives_the_bytes_of_the_command_line(path: pathlib.Path, tmp_path: pathlib.Path):
    name = path.name
    assert cli("svg", "-q", str(path), "-o", str(tmp_path / "svg") + "/").returncode == 0
    assert cli("png", "-q", "--width", "400", "--slides", "1", str(path), "-o",
               str(tmp_path / "png") + "/").returncode == 0
    assert cli("pdf", "-q", str(path), "-o", str(tmp_path / "a.pdf")).returncode == 0
    assert sddconv.render(str(path)) == (tmp_path / "svg" / f"{name}-1.svg").read_bytes()
    assert sddconv.render(path.read_bytes(), format="png", width=400, name=str(path)) == \
        (tmp_path / "png" / f"{name}-1.png").read_bytes()
    assert sddconv.render(str(path), format="pdf") == (tmp_path / "a.pdf").read_bytes()


def same_images_as_the_command_line(path: pathlib.Path, tmp_path: pathlib.Path):
    out = tmp_path / "images"
    assert cli("images", "-q", str(path), "-o", str(out) + "/").returncode == 0
    [line] = [json.loads(l) for l in (out / "manifest.jsonl").read_text().splitlines()]
    pictures = sddconv.images(str(path))
    assert pictures == sddconv.images(path.read_bytes())
    assert [{k: p[k] for k in ("slide", "number", "format", "sha256")} | {"size": len(p["bytes"])}
            for p in pictures] == [{k: m[k] for k in ("slide", "number", "format", "sha256",
                                                      "size")} for m in line["pictures"]]
    for p, m in zip(pictures, line["pictures"]):
        assert hashlib.sha256(p["bytes"]).hexdigest() == p["sha256"]
        assert m["output"] == (path.name + p["suffix"] if p["complete"] else None)
        if p["complete"]:
            assert (out / m["output"]).read_bytes() == p["bytes"]
    return pictures


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: p.name)
def test_images_are_the_pictures_the_command_line_writes(path: pathlib.Path,
                                                         tmp_path: pathlib.Path):
    same_images_as_the_command_line(path, tmp_path)
    with pytest.raises(sddconv.NotACompoundFile):
        sddconv.images(b"not a compound file")


def test_images_of_a_deck_with_pictures(tmp_path: pathlib.Path):
    def slide(*objects):
        return [{"value": 1, "objects": list(objects)}, {"value": 2, "objects": []}]
    png = {"kind": 22, "rect": [2000, 4000, 12000, 9000], "picture": "png"}
    deck = {"masterPages": [{"width": 28000, "height": 21000, "objects": []}],
            "pages": slide(png) + slide() + slide(
                {"kind": 23, "rect": [1000, 1000, 5000, 5000], "picture": "gif"}, png,
                {"kind": 22, "rect": [1000, 6000, 5000, 9000], "picture": "jpeg"})}
    [path] = make_documents(tmp_path / "in", [("pictured.sdd", deck)])
    pictures = same_images_as_the_command_line(path, tmp_path)
    # the PNG once, by the slide it is first shown on; sizes and SHA-256 of
    # the test support's sample pictures
    assert [(p["slide"], p["number"], p["format"], len(p["bytes"]), p["sha256"], p["suffix"])
            for p in pictures] == [
        (1, 1, "png", 81, "ff7e229cca2f3e71ea54ecdf225c93ae775736735aa6d81e5d4b18a20a1c4768",
         "-1-1.png"),
        (3, 1, "gif", 63, "7cc1f22cd13ab24f314998cf808dfa96d7c19c2fb50d9b664005ea66bd7f2daf",
         "-3-1.gif"),
        (3, 2, "jpeg", 646, "2372cf9c516cc462e84d431f8e54d232dde61ca6a955d977aa2fdd60b4ea4c98",
         "-3-2.jpeg")]
    assert all(p["complete"] for p in pictures)
    assert pictures[0]["bytes"].startswith(b"\x89PNG\r\n\x1a\n")


def test_a_deck_with_pictures_read_images_and_render_agree(tmp_path: pathlib.Path):
    # a PNG on the first slide, a JPEG on the second; the first slide hides
    # layer 2 of its master page, where a text stands
    deck = {"layers": [{"id": 2, "name": "LAYER_BACKGRNDOBJ"}],
            "masterPages": [{"width": 28000, "height": 21000, "objects": []},
                            {"width": 28000, "height": 21000, "objects": [
                                {"kind": 16, "rect": [1000, 18000, 20000, 20000], "layer": 2,
                                 "paragraphs": ["Footer on the master"]}]}],
            "pages": [{"value": 1, "hiddenMasterLayer": 2, "objects": [
                          {"kind": 22, "rect": [2000, 4000, 12000, 9000], "picture": "png"},
                          {"kind": 16, "rect": [1000, 1000, 9000, 3000],
                           "paragraphs": ["Logo"]}]},
                      {"value": 2, "objects": []},
                      {"value": 1, "objects": [
                          {"kind": 22, "rect": [1000, 6000, 5000, 9000], "picture": "jpeg"}]},
                      {"value": 2, "objects": []}]}
    [path] = make_documents(tmp_path / "in", [("pictured.sdd", deck)])
    doc = sddconv.read(str(path))
    assert doc == json.loads(cli("json", str(path)).stdout)
    # the document's pictures, each with where it is shown
    assert [(p["format"], p["size"], p["width"], p["height"], p["complete"])
            for p in doc["pictures"]] == [("png", 81, 3, 2, True), ("jpeg", 646, 8, 4, True)]
    # (behind the master page's footer, listed first)
    assert [[(u["slide"], u["frame"]) for u in p["uses"]] for p in doc["pictures"]] == \
        [[(1, 1)], [(2, 1)]]
    first, second = doc["sections"]
    assert first["frames"][1]["kind"] == "graphic"
    assert first["frames"][1]["picture"]["index"] == 0
    assert second["frames"][1]["picture"]["index"] == 1
    # the master page the slides are drawn on, and the layer the first hides
    assert first["masters"] == [{"masterPage": 1, "hiddenLayers": [2]}]
    assert second["masters"] == [{"masterPage": 1, "hiddenLayers": []}]
    assert [f.get("masterPage") for f in second["frames"] if f.get("master")] == [1]
    # images() gives the bytes read() describes
    pictures = sddconv.images(str(path))
    assert [(p["slide"], p["format"], p["sha256"]) for p in pictures] == \
        [(1, "png", doc["pictures"][0]["sha256"]), (2, "jpeg", doc["pictures"][1]["sha256"])]
    assert all(hashlib.sha256(p["bytes"]).hexdigest() == p["sha256"] for p in pictures)
    # render() shows them as the command line does; the first slide without
    # the master's footer, the second with it
    svg = sddconv.render(str(path), slide=1).decode()
    assert "data:image/png;base64," + base64.b64encode(pictures[0]["bytes"]).decode() in svg
    assert "Footer on the master" not in svg
    second_svg = sddconv.render(str(path), slide=2).decode()
    assert "data:image/jpeg;base64," + base64.b64encode(pictures[1]["bytes"]).decode() in second_svg
    assert "Footer on the master" in second_svg
    assert cli("png", "-q", "--width", "400", str(path), "-o", str(tmp_path / "png") + "/"
               ).returncode == 0
    for slide in (1, 2):
        assert sddconv.render(str(path), format="png", slide=slide, width=400) == \
            (tmp_path / "png" / f"pictured.sdd-{slide}.png").read_bytes()


def test_render_of_one_slide_and_its_errors():
    deck = str(next(p for p in CORPUS if "go-oox" in p.name))  # two slides
    assert sddconv.render(deck, slide=2) != sddconv.render(deck, slide=1)
    one = sddconv.render(deck, format="pdf", slide=2)
    assert one.startswith(b"%PDF-")
    assert len(one) < len(sddconv.render(deck, format="pdf"))
    with pytest.raises(IndexError, match="the document has 2 slides, not 3"):
        sddconv.render(deck, format="png", slide=3)
    with pytest.raises(IndexError):
        sddconv.render(deck, slide=0)
    with pytest.raises(ValueError, match="format must be"):
        sddconv.render(deck, format="jpeg")
    with pytest.raises(ValueError, match="width is for"):
        sddconv.render(deck, format="svg", width=100)
    with pytest.raises(ValueError, match="width must be"):
        sddconv.render(deck, format="png", width=0)
    with pytest.raises(sddconv.NotACompoundFile):
        sddconv.render(b"not a compound file", format="pdf")
