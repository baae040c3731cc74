# SPDX-License-Identifier: Apache-2.0
"""`sddconv json --keys=tika` and `sddconv.read(keys="tika")` against the
key-by-key mapping docs/json.md gives: each corpus file's list is worked
out from the documented table and the file's own JSON form, and must come
out exactly so from both the command line and the package."""

from __future__ import annotations

import json
import pathlib
import re
import subprocess
from typing import Dict, List, Tuple

import pytest

import sddconv
from conftest import BUILD, CORPUS, SOURCE_DIR, cli, make_documents, sample_description

DOC = SOURCE_DIR / "docs" / "json.md"


def documented_table() -> List[Tuple[str, str, str]]:
    """(key, from, taken as) of every row of the mapping in docs/json.md."""
    text = DOC.read_text(encoding="utf-8")
    start = text.index("## `--keys=tika`")
    body = text[start:text.index("\n## ", start + 1)]
    rows = []
    for line in body.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and cells[0].startswith("`"):
            rows.append(tuple(re.sub(r"^`|`.*$", "", c) if i < 2 else c
                              for i, c in enumerate(cells)))
    return rows


TABLE = documented_table()


def expected(doc: Dict, text: str) -> Dict[str, str]:
    """The object docs/json.md says the document gives."""
    out: Dict[str, str] = {}
    meta = doc["metadata"]
    for key, source, taken in TABLE:
        if source == "document.kind":
            out[key] = ("application/vnd.stardivision.draw" if doc["document"]["kind"] == "drawing"
                        else "application/vnd.stardivision.impress")
        elif source == "document.application":
            if doc["document"]["application"] != "unknown":
                out[key] = doc["document"]["application"]
        elif source == "sections":
            drawing = doc["document"]["kind"] == "drawing"
            if (key == "meta:page-count") == drawing:
                out[key] = str(len(doc["sections"]))
        elif source == "warnings":
            if doc["warnings"]:
                out[key] = "\n".join(doc["warnings"])
        elif source == "the text":
            out[key] = text
        else:
            # a metadata key, or a family of them (custom:NAME, sdd:property-N)
            prefix = source.split("NAME")[0].split("N")[0] if source.endswith(("NAME", "-N")) \
                else None
            names = [k for k in meta if (k.startswith(prefix) if prefix else k == source)]
            for name in names:
                item = meta[name]
                if not item["value"].strip(" \t"):
                    continue
                value = item["iso"] if taken.startswith("iso") else item["value"]
                if value is not None:
                    out[key if not prefix else name] = value
    return out


def test_table_is_read():
    keys = [row[0] for row in TABLE]
    for key in ("Content-Type", "X-TIKA:content", "dc:title", "dc:creator", "dcterms:created",
                "dcterms:modified", "meta:print-date", "meta:last-author", "meta:slide-count"):
        assert key in keys


@pytest.fixture(scope="module")
def made(tmp_path_factory) -> List[pathlib.Path]:
    """The sample (every property, user fields, versions, notes) and a drawing
    of it with blank authors."""
    d = tmp_path_factory.mktemp("tika")
    blank = sample_description()
    blank["properties"]["created"]["by"] = " "
    return make_documents(d, [("sample.sdd", sample_description()), ("blank.sdd", blank)])


def inputs(made) -> List[pathlib.Path]:
    return [*CORPUS, *made]


@pytest.mark.parametrize("extended", [True, False], ids=["extended", "plain"])
def test_every_file_as_documented(made, extended):
    for path in inputs(made):
        doc = sddconv.read(path, extended=extended)
        text = sddconv.text(path, extended=extended)
        want = expected(doc, text)
        got = sddconv.read(path, extended=extended, keys="tika")
        assert isinstance(got, list) and len(got) == 1, path
        assert got[0] == want, path
        # key order: Content-Type first, the text last, metadata as the filter sends it
        assert list(got[0])[0] == "Content-Type" and list(got[0])[-1] == "X-TIKA:content"
        assert all(isinstance(v, str) for v in got[0].values())
        args = ["json", "--keys=tika", str(path)] + ([] if extended else ["--plain"])
        r = cli(*args)
        assert r.returncode == 0, r.stderr
        assert json.loads(r.stdout) == got, path


def test_dates_and_values(made):
    sample = sddconv.read(made[0], keys="tika")[0]
    plain = sddconv.read(made[0], keys="tika", extended=False)[0]
    iso_time = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
    for key in ("dcterms:created", "dcterms:modified", "meta:print-date"):
        assert iso_time.match(sample[key]), (key, sample[key])
        assert re.match(r"^\d{4}-\d\d-\d\d$", plain[key]), (key, plain[key])
        assert sample[key].startswith(plain[key])
    assert re.match(r"^PT\d+H\d+M\d+S$", sample["meta:editing-duration"])
    assert sample["dc:creator"] == sample["meta:initial-author"]
    assert any(k.startswith("custom:") for k in sample)
    assert sample["Content-Type"] == "application/vnd.stardivision.impress"
    blank = sddconv.read(made[1], keys="tika")[0]
    assert "dc:creator" not in blank and "meta:initial-author" not in blank


def test_lines_and_errors(made, tmp_path):
    files = [str(p) for p in CORPUS]
    r = cli("json", "--keys=tika", *files)
    lines = r.stdout.decode().splitlines()
    assert r.returncode == 0 and len(lines) == len(files)
    for path, line in zip(files, lines):
        assert json.loads(line) == sddconv.read(path, keys="tika")
    r = cli("json", "--keys=tika", str(CORPUS[0]), "-o", str(tmp_path / "out") + "/")
    assert r.returncode == 0, r.stderr
    written = tmp_path / "out" / (CORPUS[0].name + ".json")
    assert json.loads(written.read_text(encoding="utf-8")) == sddconv.read(CORPUS[0], keys="tika")
    assert cli("json", "--keys=other", str(CORPUS[0])).returncode == 2
    with pytest.raises(ValueError):
        sddconv.read(CORPUS[0], keys="other")
    with pytest.raises(sddconv.NotACompoundFile):
        sddconv.read(b"plain text, not a presentation", keys="tika")
