# SPDX-License-Identifier: Apache-2.0
"""`sddconv grep` as a user runs it: a table of cases over made documents
(patterns, fixed strings, case, words, -l, -c, --json, folding, colour, exit
statuses, a damaged file and a name that is not UTF-8 among the inputs,
identical documents), and the corpus, whose every line grep "" must give as
`sddconv text` prints it."""
import json
import os
import shutil
import subprocess

import pytest

SDDCONV = os.environ["SDDCONV"]
SDDMAKE = os.environ["SDDMAKE"]
CORPUS = os.environ["SDD_CORPUS_DIR"]
TIMEOUT = 120


def deck(slides):
    """An sddmake description: per slide (title, [outline paragraphs],
    [notes paragraphs])."""
    pages = []
    for title, outline, notes in slides:
        pages.append({"value": 1, "objects": [
            {"kind": 20, "rect": [1000, 2000, 27000, 4000], "layer": 2, "paragraphs": [title]},
            {"kind": 21, "rect": [1000, 5000, 27000, 15000], "layer": 2, "paragraphs": outline}]})
        pages.append({"value": 2, "objects": [
            {"kind": 16, "rect": [2000, 14000, 19000, 27000], "layer": 2, "paragraphs": notes}]
            if notes else []})
    return {"charset": 1,
            "layers": [{"id": 1, "name": "LAYER_BACKGRNDOBJ"}, {"id": 2, "name": "LAYER_LAYOUT"}],
            "masterPages": [{"width": 28000, "height": 21000, "objects": []}],
            "pages": pages}


DECKS = {
    b"a.sdd": deck([("Budget 2024", ["Costs and income", "M\u00e4rz figures checked"],
                     ["Remember the budget"]),
                    ("Travel", ["A trip to Zanzibar", "Gro\u00dfe Stra\u00dfe 5"], [])]),
    b"b.sdd": deck([("Other deck", ["budgetary matters", "nothing else"], [])]),
    b"caf\xe9.sdd": deck([("Menu", ["Coffee"], [])]),
}


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    root = tmp_path_factory.mktemp("grep")
    d = root / "in"
    (d / "copies").mkdir(parents=True)
    for name, description in DECKS.items():
        desc = root / (name.hex() + ".json")
        desc.write_text(json.dumps(description))
        subprocess.run([SDDMAKE, str(desc), os.path.join(os.fsencode(d), name)], check=True,
                       timeout=TIMEOUT)
    shutil.copyfile(d / "a.sdd", d / "copies" / "a2.sdd")
    (d / "damaged.sdd").write_bytes((d / "a.sdd").read_bytes()[:3000])
    (d / "notes.txt").write_bytes(b"Zanzibar in a text file\n")
    return d


def grep(cwd, *args, stdin=None):
    r = subprocess.run([SDDCONV, "grep", *args], cwd=cwd, capture_output=True, timeout=TIMEOUT,
                       input=stdin)
    return r.returncode, r.stdout.decode("utf-8", "surrogateescape").splitlines(), r.stderr.decode()


CASES = [
    # (arguments, lines printed, exit status)
    (["Z[a-z]+bar", "a.sdd"], ["a.sdd:2:3:A trip to Zanzibar"], 0),
    (["e.5", "a.sdd"], ["a.sdd:2:4:Gro\u00dfe Stra\u00dfe 5"], 0),  # . is any character
    (["-F", "e.5", "a.sdd"], [], 1),                                # ... but not with -F
    (["-F", "Stra\u00dfe 5", "a.sdd"], ["a.sdd:2:4:Gro\u00dfe Stra\u00dfe 5"], 0),
    (["budget", "a.sdd"], ["a.sdd:1:notes:1:Remember the budget"], 0),
    (["-i", "BUDGET", "a.sdd"], ["a.sdd:1:1:Budget 2024", "a.sdd:1:notes:1:Remember the budget"], 0),
    (["-i", "--no-notes", "budget", "a.sdd"], ["a.sdd:1:1:Budget 2024"], 0),
    (["-i", "budget", "b.sdd"], ["b.sdd:1:3:budgetary matters"], 0),
    (["-i", "-w", "budget", "b.sdd"], [], 1),
    (["-w", "trip", "a.sdd"], ["a.sdd:2:3:A trip to Zanzibar"], 0),
    (["-e", "Zanzibar", "-e", "Coffee", "a.sdd", "b.sdd"], ["a.sdd:2:3:A trip to Zanzibar"], 0),
    (["-l", "-i", "budget", "a.sdd", "b.sdd"], ["a.sdd", "b.sdd"], 0),
    (["-l", "nothing at all", "a.sdd", "b.sdd"], [], 1),
    (["-c", "-i", "budget", "a.sdd", "b.sdd"], ["a.sdd:2", "b.sdd:1"], 0),
    (["-c", "Zanzibar", "b.sdd"], ["b.sdd:0"], 1),
    (["marz", "a.sdd"], [], 1),
    (["--fold", "marz", "a.sdd"], ["a.sdd:1:4:M\u00e4rz figures checked"], 0),
    (["--fold", "-w", "GROSSE", "a.sdd"], ["a.sdd:2:4:Gro\u00dfe Stra\u00dfe 5"], 0),
    (["--fold", "-F", "STRASSE 5", "a.sdd"], ["a.sdd:2:4:Gro\u00dfe Stra\u00dfe 5"], 0),
    (["--fold", r"^m\w+z\b", "a.sdd"], ["a.sdd:1:4:M\u00e4rz figures checked"], 0),
    # identical documents: searched once, the other path named
    (["Zanzibar", "a.sdd", "copies/a2.sdd"],
     ["a.sdd:2:3:A trip to Zanzibar", "copies/a2.sdd: the same document as a.sdd"], 0),
    (["Zanzibar", "copies/a2.sdd", "b.sdd", "a.sdd"],
     ["copies/a2.sdd:2:3:A trip to Zanzibar", "a.sdd: the same document as copies/a2.sdd"], 0),
    (["Nowhere", "a.sdd", "copies/a2.sdd"], [], 1),
    (["-l", "Zanzibar", "copies/a2.sdd", "b.sdd", "a.sdd"], ["copies/a2.sdd", "a.sdd"], 0),
    (["-c", "Zanzibar", "a.sdd", "copies/a2.sdd"], ["a.sdd:1", "copies/a2.sdd:1"], 0),
    # errors: the rest is still searched, the status is 2
    (["Zanzibar", "a.sdd", "missing.sdd"], ["a.sdd:2:3:A trip to Zanzibar"], 2),
    (["Zanzibar", "damaged.sdd", "a.sdd"], ["a.sdd:2:3:A trip to Zanzibar"], 2),
    (["Zanzibar", "notes.txt"], [], 2),
    (["(unclosed", "a.sdd"], [], 2),
    (["Zanzibar"], [], 2),
    (["--color=sometimes", "Zanzibar", "a.sdd"], [], 2),
]


@pytest.mark.parametrize("args, lines, status", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_cases(work, args, lines, status):
    rc, out, err = grep(work, *args)
    assert (rc, out) == (status, lines), err
    if status == 2:
        assert err, "no message"
    else:
        assert err == ""


def test_errors_name_the_file_and_why(work):
    rc, _, err = grep(work, "Zanzibar", "damaged.sdd", "missing.sdd", "notes.txt")
    assert rc == 2
    lines = err.splitlines()
    assert len(lines) == 3
    assert lines[0].startswith("sddconv: damaged.sdd: damaged compound file")
    assert lines[1].startswith("sddconv: missing.sdd: ")
    assert lines[2] == "sddconv: notes.txt: not a compound file"


def test_a_directory_tree_with_a_copy_a_damaged_file_and_a_name_that_is_not_utf8(work):
    r = subprocess.run([SDDCONV, "grep", "-r", "-e", "Zanzibar", "-e", "Coffee", "."], cwd=work,
                       capture_output=True, timeout=TIMEOUT)
    assert r.returncode == 2  # the damaged file
    assert r.stdout.splitlines() == [
        b"./a.sdd:2:3:A trip to Zanzibar",
        b"./caf\xe9.sdd:1:3:Coffee",
        b"./copies/a2.sdd: the same document as ./a.sdd",
    ]
    # the text file in the folder is no presentation: passed over, not an error
    (message,) = r.stderr.decode().splitlines()
    assert message.startswith("sddconv: ./damaged.sdd: damaged compound file")
    r = subprocess.run([SDDCONV, "grep", "-r", "--json", "Coffee", "."], cwd=work,
                       capture_output=True, timeout=TIMEOUT)
    (line,) = [json.loads(l) for l in r.stdout.splitlines()]
    assert line["file"] == "./caf\ufffd.sdd" and line["file_bytes"] == b"./caf\xe9.sdd".hex()


def test_a_directory_without_r_whose_subdirectories_hold_presentations_says_so(work):
    rc, out, err = grep(work / "..", "Zanzibar", ".")
    assert (rc, out) == (2, [])
    assert err == "sddconv: .: no presentations here (5 in subdirectories: use -r)\n"
    assert grep(work / "..", "-r", "-l", "Zanzibar", ".")[1] == ["./in/a.sdd", "./in/copies/a2.sdd"]


def test_json_gives_every_match_with_its_place(work):
    rc, out, _ = grep(work, "--json", "-i", "budget|zanzibar", "a.sdd", "copies/a2.sdd")
    assert rc == 0
    got = [json.loads(l) for l in out]
    assert got == [
        {"file": "a.sdd", "slide": 1, "line": 1, "notes": False, "text": "Budget 2024",
         "matches": [{"start": 0, "end": 6, "match": "Budget"}]},
        {"file": "a.sdd", "slide": 1, "line": 1, "notes": True, "text": "Remember the budget",
         "matches": [{"start": 13, "end": 19, "match": "budget"}]},
        {"file": "a.sdd", "slide": 2, "line": 3, "notes": False, "text": "A trip to Zanzibar",
         "matches": [{"start": 10, "end": 18, "match": "Zanzibar"}]},
        {"file": "copies/a2.sdd", "same_as": "a.sdd"},
    ]
    # folded matches are given in the line's own bytes
    rc, out, _ = grep(work, "--json", "--fold", "-e", "strasse", "-e", "marz", "a.sdd")
    spans = [(m["match"], m["start"], m["end"]) for l in out for m in json.loads(l)["matches"]]
    assert spans == [("M\u00e4rz", 0, 5), ("Stra\u00dfe", 7, 14)]
    rc, out, _ = grep(work, "--json", "-c", "-i", "budget", "a.sdd", "copies/a2.sdd", "b.sdd")
    assert [json.loads(l) for l in out] == [
        {"file": "a.sdd", "count": 2},
        {"file": "copies/a2.sdd", "count": 2, "same_as": "a.sdd"},
        {"file": "b.sdd", "count": 1}]


def test_colour_marks_matches_only_when_asked_or_on_a_terminal(work):
    rc, out, _ = grep(work, "--color=always", "Zanzibar", "a.sdd")
    assert out == ["\033[35ma.sdd\033[m\033[36m:\033[m\033[32m2\033[m\033[36m:\033[m\033[32m3"
                   "\033[m\033[36m:\033[mA trip to \033[01;31mZanzibar\033[m"]
    rc, out, _ = grep(work, "--color=always", "--fold", "stra", "a.sdd")
    assert out[0].endswith("Gro\u00dfe \033[01;31mStra\033[m\u00dfe 5")
    # auto, into a pipe: plain
    assert grep(work, "Zanzibar", "a.sdd")[1] == ["a.sdd:2:3:A trip to Zanzibar"]


def test_standard_input(work):
    data = (work / "a.sdd").read_bytes()
    assert grep(work, "Zanzibar", "-", stdin=data)[:2] == (0, ["-:2:3:A trip to Zanzibar"])


def corpus_files():
    return sorted(os.path.join(CORPUS, f) for f in os.listdir(CORPUS)
                  if f.endswith((".sdd", ".sda")))


@pytest.mark.parametrize("path", corpus_files(), ids=os.path.basename)
def test_every_corpus_line_is_found_where_text_prints_it(path):
    """grep "" selects every line: slide by slide, notes apart, they must be
    the lines of `sddconv text`."""
    text = subprocess.run([SDDCONV, "text", path], capture_output=True, check=True,
                          timeout=TIMEOUT).stdout.decode()
    doc = json.loads(subprocess.run([SDDCONV, "json", path], capture_output=True, check=True,
                                    timeout=TIMEOUT).stdout)
    sections = text.split("\f\n")
    assert len(sections) == len(doc["sections"])
    expected = []
    for section, number in zip(sections, (s["slide"] for s in doc["sections"])):
        slide, _, notes = section.partition("--- notes ---\n")
        if notes:
            slide = slide[:-1] if slide.endswith("\n\n") else slide  # the marker's empty line
        for is_notes, part in ((False, slide), (True, notes)):
            for n, line in enumerate(part.splitlines(), 1):
                expected.append((number, is_notes, n, line))
    r = subprocess.run([SDDCONV, "grep", "--json", "", path], capture_output=True, timeout=TIMEOUT)
    got = [(j["slide"], j["notes"], j["line"], j["text"])
           for j in map(json.loads, r.stdout.splitlines())]
    assert got == expected
    assert r.returncode == (0 if expected else 1)


def test_placeholders_are_never_searched():
    """The drawing's notes page holds an empty notes placeholder whose prompt
    is "Notizen durch Klicken hinzuf\u00fcgen": JSON shows it when asked, grep
    never finds it."""
    path = os.path.join(CORPUS, "apache__tika__testStarOffice-5.2-draw.sda")
    listed = subprocess.run([SDDCONV, "json", "--placeholders", path], capture_output=True,
                            check=True, timeout=TIMEOUT).stdout.decode()
    assert "Klicken" in listed
    rc, out, _ = grep(CORPUS, "Klicken", path)
    assert (rc, out) == (1, [])
    assert grep(CORPUS, "example", path)[0] == 0
