# SPDX-License-Identifier: Apache-2.0
"""Shared helpers of the sddconv package tests.

ctest runs them with SDDCONV_BUILD_DIR (the build tree: sddconv, sddmake,
python/) and PYTHONPATH=BUILD/python; by hand:
PYTHONPATH=build/python SDDCONV_BUILD_DIR=build /usr/bin/python3 -m pytest python/tests
"""

from __future__ import annotations

import copy
import json
import os
import pathlib
import subprocess
from typing import Dict, List, Sequence, Tuple

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
CORPUS = sorted(p for p in (SOURCE_DIR / "tests" / "corpus").iterdir()
                if p.suffix in (".sdd", ".sda"))
SAMPLE_DESCRIPTION = SOURCE_DIR / "samples" / "sample.json"


def build_dir() -> pathlib.Path:
    env = os.environ.get("SDDCONV_BUILD_DIR")
    if env:
        return pathlib.Path(env).resolve()
    import sddconv

    return pathlib.Path(sddconv.__file__).resolve().parents[2]


BUILD = build_dir()

# Processes the tests start (workers, the command line) import the same
# package, from whatever folder they run in.
import sddconv as _sddconv  # noqa: E402

os.environ["PYTHONPATH"] = os.pathsep.join(
    [str(pathlib.Path(_sddconv.__file__).resolve().parents[1]),
     *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))])
SDDCONV = BUILD / "sddconv"
SDDMAKE = BUILD / "sddmake"
# Seconds any one command of the tests may take.
COMMAND_TIMEOUT = 300


def cli(*args: str) -> subprocess.CompletedProcess:
    """Runs the sddconv command line; bytes out."""
    return subprocess.run([str(SDDCONV), *args], capture_output=True, timeout=COMMAND_TIMEOUT)


def cli_reason(path: str) -> str:
    """The plain words `sddconv text` prints for a file it cannot convert."""
    r = cli("text", path)
    assert r.returncode != 0, f"{path} converted"
    line = r.stderr.decode().strip().splitlines()[0]
    prefix = f"sddconv: {path}: "
    assert line.startswith(prefix), line
    return line[len(prefix):]


def sample_description() -> Dict:
    return json.loads(SAMPLE_DESCRIPTION.read_text(encoding="utf-8"))


def make_documents(directory: pathlib.Path, described: Sequence[Tuple[str, Dict]],
                   batch: int = 500) -> List[pathlib.Path]:
    """Writes each (file name, description) with sddmake, many per run."""
    directory.mkdir(parents=True, exist_ok=True)
    outputs: List[pathlib.Path] = []
    args: List[str] = []
    for name, description in described:
        desc_path = directory / f"{name}.json"
        desc_path.write_text(json.dumps(description), encoding="utf-8")
        out = directory / name
        args += [str(desc_path), str(out)]
        outputs.append(out)
    for i in range(0, len(args), 2 * batch):
        subprocess.run([str(SDDMAKE), *args[i:i + 2 * batch]], check=True, timeout=COMMAND_TIMEOUT)
    for i in range(0, len(args), 2):
        os.unlink(args[i])
    return outputs


def variant(**changes) -> Dict:
    d = copy.deepcopy(sample_description())
    d.update(changes)
    return d


def many_slides(count: int) -> Dict:
    """The sample with `count` sections: slides with a text naming their
    number, each followed by its notes page (which ends the section)."""
    d = sample_description()
    d["pages"] = []
    for i in range(count):
        d["pages"].append({"value": 1, "objects": [
            {"kind": 20, "rect": [1000, 2000, 27000, 4000], "layer": 2,
             "paragraphs": [f"Slide {i}", f"Second line of {i}"]}]})
        d["pages"].append({"value": 2, "objects": []})
    return d


@pytest.fixture(scope="session")
def bad_inputs(tmp_path_factory) -> Dict[str, pathlib.Path]:
    """Files that cannot be converted (or convert only with a warning), by
    what is wrong with them."""
    d = tmp_path_factory.mktemp("bad")
    made = dict(zip(
        ("protected", "no-drawing", "no-styles", "info-cut"),
        make_documents(d, [
            ("protected.sdd", variant(protected=True)),
            ("no-drawing.sdd", variant(omit=["StarDrawDocument3"])),
            ("no-styles.sdd", variant(omit=["SfxStyleSheets"])),
            # converts, with a warning: its document-info stream ends in its header
            ("info-cut.sdd", variant(cut={"SfxDocumentInfo": 10})),
        ])))
    # another program's compound file: a word processor's stream, none of ours
    made["foreign"] = make_documents(d, [("foreign.doc", variant(
        omit=["StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo"],
        add={"WordDocument": 600}))])[0]
    sample = (BUILD / "samples" / "sample.sdd").read_bytes()
    made["cut-short"] = d / "cut-short.sdd"
    made["cut-short"].write_bytes(sample[:len(sample) // 2])
    made["text"] = d / "text.sdd"
    made["text"].write_bytes(b"This is a plain text file, not a presentation.\n" * 20)
    made["empty"] = d / "empty.sdd"
    made["empty"].write_bytes(b"")
    return made
