# SPDX-License-Identifier: Apache-2.0
"""Sites for the browser tests, made once per run: a made collection (three
decks, one with a hostile title, one whose name is not UTF-8, and one
damaged file) and the corpus. The programs and folders come from ctest's
environment (tests/browser/CMakeLists.txt)."""
import json
import os
import shutil
import signal
import subprocess

import pytest

from browser import chromium

SDDCONV = os.environ["SDDCONV"]
SDDMAKE = os.environ["SDDMAKE"]
CORPUS = os.environ["SDD_CORPUS_DIR"]
ARTEFACTS = os.environ["SDD_ARTEFACTS"]
# Longest a site build may take; the collections are a few files.
BUILD_SECONDS = 120

HOSTILE = "<img src=x onerror=alert(1)>"
# A file name that is markup too.
HOSTILE_FILE = "<svg onload=alert(3)> & 'x'.sdd"
# Only on slide 3 of "alpha.sdd".
SLIDE3_WORD = "Zanzibar"


def _stop(signum, frame):
    # SIGTERM (a timeout, a cancelled run) unwinds like Ctrl-C, so that the
    # fixtures' clean-up ends the browser
    raise KeyboardInterrupt(f"signal {signum}")


signal.signal(signal.SIGTERM, _stop)


def deck(title, author, slides):
    """An sddmake description: one slide (and its empty notes page, which
    ends the slide's section) per list of paragraphs."""
    pages = []
    for paragraphs in slides:
        pages.append({"value": 1, "objects": [
            {"kind": 20, "rect": [1000, 2000, 27000, 4000], "layer": 2,
             "paragraphs": paragraphs[:1]},
            {"kind": 21, "rect": [1000, 5000, 27000, 15000], "layer": 2,
             "paragraphs": paragraphs[1:]}]})
        pages.append({"value": 2, "objects": []})
    return {"charset": 1,
            "properties": {"title": title,
                           "created": {"by": author, "date": "1999-03-14", "time": "09:30:00"},
                           "modified": {"by": author, "date": "2001-06-02", "time": "17:45:10"}},
            "versions": [{"first": "First draft", "second": author, "by": author,
                          "date": "1999-03-14", "time": "10:00:00"}],
            "layers": [{"id": 1, "name": "LAYER_BACKGRNDOBJ"}, {"id": 2, "name": "LAYER_LAYOUT"}],
            "masterPages": [{"width": 28000, "height": 21000, "objects": []}],
            "pages": pages}


# file name (bytes) -> description; slides and authors differ so that each
# column sorts into its own order
DECKS = {
    b"alpha.sdd": deck("Alpha report", "Carol", [
        ["Alpha", "The plan for the year"],
        ["Budget", "Costs and income", "Figures checked"],
        ["Travel", f"A trip to {SLIDE3_WORD} in spring"]]),
    b"beta.sdd": deck("Beta review", "Ann", [["Beta", "Only slide"]]),
    HOSTILE_FILE.encode(): deck(HOSTILE, "<script>alert(2)</script>", [
        ["Hostile", "<b>not bold</b> & <i>not italic</i>"],
        ["Second", "still text"]]),
    b"caf\xe9.sdd": deck("Menu", "Bob", [["Menu", "Coffee"], ["Tea", "Milk"],
                                          ["Cake", "Bread"], ["Soup", "Salad"]]),
}
DAMAGED = b"damaged.sdd"


def run_sddconv(inputs, site):
    proc = subprocess.run([SDDCONV, "html", "-q", "--jobs", "4", *inputs, "-o", site],
                          capture_output=True, timeout=BUILD_SECONDS)
    return proc


@pytest.fixture(scope="session")
def made(tmp_path_factory):
    """{"site": path, "inputs": dir, "proc": the sddconv run}."""
    root = tmp_path_factory.mktemp("made")
    inputs = root / "in"
    inputs.mkdir()
    for name, description in DECKS.items():
        desc = root / (name.hex() + ".json")
        desc.write_text(json.dumps(description))
        out = os.path.join(os.fsencode(inputs), name)
        subprocess.run([SDDMAKE, os.fsencode(desc), out], check=True, timeout=60)
    # a deck cut short: the start of a real file, the rest gone
    with open(os.path.join(os.fsencode(inputs), b"alpha.sdd"), "rb") as f:
        start = f.read(3000)
    with open(os.path.join(os.fsencode(inputs), DAMAGED), "wb") as f:
        f.write(start)
    site = root / "site"
    proc = run_sddconv([os.fsencode(inputs)], os.fsencode(site))
    return {"site": site, "inputs": inputs, "proc": proc}


@pytest.fixture(scope="session")
def pictured(made, tmp_path_factory):
    """The made collection again, built with PNG thumbnails and a PDF beside
    each page."""
    site = tmp_path_factory.mktemp("pictured") / "site"
    proc = subprocess.run([SDDCONV, "html", "-q", "--jobs", "4", "--thumbnails", "png", "--pdf",
                           os.fsencode(made["inputs"]), "-o", os.fsencode(site)],
                          capture_output=True, timeout=BUILD_SECONDS)
    assert proc.returncode == 1, "the damaged input fails, the rest are built"
    return site


def picture_deck():
    """Two slides: a graphic object's PNG, then an embedded object's GIF."""
    d = deck("Pictures", "Ann", [["Logo", "Our logo"], ["Chart", "A chart"]])
    d["pages"][0]["objects"].append(
        {"kind": 22, "rect": [15000, 6000, 25000, 12000], "layer": 2, "picture": "png"})
    d["pages"][2]["objects"].append(
        {"kind": 23, "rect": [15000, 6000, 25000, 12000], "layer": 2, "picture": "gif"})
    return d


@pytest.fixture(scope="session", params=["svg", "png"])
def with_pictures(tmp_path_factory, request):
    """A site of one deck with pictures, its strip of either kind."""
    root = tmp_path_factory.mktemp("with-pictures")
    (root / "in").mkdir()
    make({"pictures.sdd": picture_deck()}, root / "in")
    site = root / "site"
    proc = subprocess.run([SDDCONV, "html", "-q", "--thumbnails", request.param, "--pdf",
                           str(root / "in"), "-o", str(site)], capture_output=True,
                          timeout=BUILD_SECONDS)
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")
    return {"site": site, "thumbnails": request.param}


@pytest.fixture(scope="session")
def many(made, tmp_path_factory):
    """A site of 250 copies of one deck: more rows than one page shows."""
    root = tmp_path_factory.mktemp("many")
    (root / "in").mkdir()
    for n in range(250):
        shutil.copyfile(made["inputs"] / "beta.sdd", root / "in" / f"deck-{n:03d}.sdd")
    proc = run_sddconv([str(root / "in")], str(root / "site"))
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")
    return root / "site"


def make(descriptions, directory):
    """Writes {file name: description} with sddmake, 500 a run."""
    args = []
    for name, description in descriptions.items():
        desc = directory / (name + ".json")
        desc.write_text(json.dumps(description), encoding="utf-8")
        args += [str(desc), str(directory / name)]
    for i in range(0, len(args), 1000):
        subprocess.run([SDDMAKE, *args[i:i + 1000]], check=True, timeout=BUILD_SECONDS)
    for desc in args[::2]:
        os.unlink(desc)


# Accented words, each on one deck, and the deck with two identical copies.
FOLDED = {
    "maerz.sdd": deck("Termine", "Dora", [["Plan", "Im M\u00e4rz beginnt der Bau", "Ende offen"],
                                          ["Ort", "Gro\u00dfe Stra\u00dfe 5"]]),
    "cafe.sdd": deck("Caf\u00e9", "Eve", [["Men\u00fc", "CR\u00c8ME BR\u00dbL\u00c9E"]]),
}


@pytest.fixture(scope="session")
def folded(tmp_path_factory):
    """A site of FOLDED, maerz.sdd twice more under other names."""
    root = tmp_path_factory.mktemp("folded")
    inputs = root / "in"
    (inputs / "copies").mkdir(parents=True)
    make(FOLDED, inputs)
    shutil.copyfile(inputs / "maerz.sdd", inputs / "copies" / "maerz-copy.sdd")
    shutil.copyfile(inputs / "maerz.sdd", inputs / "zz-again.sdd")
    site = root / "site"
    proc = run_sddconv(["-r", str(inputs)], str(site))
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")
    return site


# Syllables of the made words: 12^4 = 20,736 of them.
SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "ta", "ve", "zo", "pi", "sa", "do", "ge"]
TEN_THOUSAND = 10000


def made_word(n):
    return "".join(SYLLABLES[(n // 12 ** k) % 12] for k in range(4))


@pytest.fixture(scope="session")
def ten_thousand(tmp_path_factory):
    """A site of 10,000 distinct decks of three slides, 36 words each; the
    word "common" on one slide of every tenth deck."""
    root = tmp_path_factory.mktemp("tenk")
    inputs = root / "in"
    inputs.mkdir()
    descriptions = {}
    for n in range(TEN_THOUSAND):
        slides = []
        for s in range(3):
            words = [made_word(n * 7 + s * 131 + k * 977) for k in range(36)]
            if s == 1 and n % 10 == 0:
                words[5] = "common"
            slides.append([f"Deck {n} slide {s + 1}", " ".join(words[:18]), " ".join(words[18:])])
        descriptions[f"deck-{n:05d}.sdd"] = deck(f"Deck {n}", "Ann", slides)
    make(descriptions, inputs)
    site = root / "site"
    proc = run_sddconv([str(inputs)], str(site))
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")
    return site


@pytest.fixture(scope="session")
def corpus_site(tmp_path_factory):
    site = tmp_path_factory.mktemp("corpus") / "site"
    proc = run_sddconv([CORPUS], str(site))
    assert proc.returncode == 0, proc.stderr.decode(errors="replace")
    return site


@pytest.fixture(scope="session")
def artefacts():
    shutil.rmtree(ARTEFACTS, ignore_errors=True)
    os.makedirs(ARTEFACTS)
    return ARTEFACTS


@pytest.fixture(scope="session")
def browser():
    with chromium() as driver:
        yield driver


@pytest.fixture
def driver(browser):
    """The session's browser at the usual size, with its log emptied."""
    browser.set_window_size(1280, 900)
    browser.get("about:blank")
    browser.get_log("browser")
    return browser
