# SPDX-License-Identifier: Apache-2.0
"""sddconv.dask on a real cluster: a `dask scheduler` and three `dask worker`
processes on 127.0.0.1, one of them killed while a batch is converted."""

from __future__ import annotations

import hashlib
import json
import os
import pathlib
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from typing import Dict, List, Tuple

import pytest

from conftest import BUILD, CORPUS, COMMAND_TIMEOUT, SDDCONV, cli_reason, make_documents, variant

distributed = pytest.importorskip("distributed")
import sddconv.dask  # noqa: E402

WORKERS = 3
# Seconds the cluster may take to start, and a batch to finish.
START_TIMEOUT = 60
RUN_TIMEOUT = 300


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    def __init__(self, directory: pathlib.Path):
        self.directory = directory
        self.processes: Dict[str, subprocess.Popen] = {}
        self.address = f"tcp://127.0.0.1:{free_port()}"
        self.client = None

    def _start(self, name: str, args: List[str]) -> None:
        log = open(self.directory / f"{name}.log", "wb")
        self.processes[name] = subprocess.Popen(
            [sys.executable, "-m", "dask", *args], stdout=log, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL)
        log.close()

    def start(self) -> None:
        port = self.address.rsplit(":", 1)[1]
        self._start("scheduler", ["scheduler", "--host", "127.0.0.1", "--port", port,
                                  "--no-dashboard"])
        for n in range(WORKERS):
            local = self.directory / f"w{n}"
            local.mkdir()
            # No nanny: a killed worker stays dead, as a lost machine does.
            self._start(f"w{n}", ["worker", self.address, "--name", f"w{n}", "--nthreads", "2",
                                  "--no-nanny", "--no-dashboard", "--host", "127.0.0.1",
                                  "--local-directory", str(local), "--death-timeout", "60"])
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                self.client = distributed.Client(self.address, timeout=5)
                break
            except (OSError, TimeoutError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.client.wait_for_workers(WORKERS, timeout=max(1, deadline - time.monotonic()))

    def kill(self, name: str) -> None:
        self.processes[name].send_signal(signal.SIGKILL)
        self.processes[name].wait(timeout=30)

    def worker_names(self) -> Dict[str, str]:
        """Worker address -> name, for the workers alive."""
        return {a: w["name"] for a, w in self.client.scheduler_info()["workers"].items()}

    def stop(self) -> None:
        if self.client is not None:
            try:
                self.client.close(timeout=10)
            except Exception:  # noqa: BLE001 - the processes go below all the same
                pass
        for p in self.processes.values():
            if p.poll() is None:
                p.terminate()
        for p in self.processes.values():
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(timeout=10)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    c = Cluster(tmp_path_factory.mktemp("cluster"))
    try:
        c.start()
        yield c
    finally:
        c.stop()


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, bad_inputs):
    """2,000 made documents in two folders, the corpus, and bad files."""
    root = tmp_path_factory.mktemp("inputs")
    described = []
    for i in range(2000):
        pages = []
        for s in range(1 + i % 12):
            pages.append({"value": 1, "objects": [
                {"kind": 20, "rect": [1000, 2000, 27000, 4000], "layer": 2,
                 "paragraphs": [f"Document {i}, slide {s}", "\u00c4rger \u2014 caf\u00e9"]}]})
            pages.append({"value": 2, "objects": []})
        described.append((f"{'ab'[i % 2]}/doc-{i:04d}.sdd",
                          variant(properties={"title": f"Document {i}"}, pages=pages)))
    (root / "made" / "a").mkdir(parents=True)
    (root / "made" / "b").mkdir()
    made = make_documents(root / "made", described)
    bad = root / "bad"
    bad.mkdir()
    for name in ("protected", "cut-short", "no-drawing", "text"):
        shutil.copy(bad_inputs[name], bad / f"{name}.sdd")
    return {"root": root, "made": made, "bad": sorted(bad.iterdir()),
            "missing": str(root / "missing.sdd")}


def expected_lines(paths: List[str]) -> Dict[str, str]:
    """The line `sddconv json` writes for each document, by path."""
    r = subprocess.run([str(SDDCONV), "json", "--jobs", "8", "-q", *paths],
                       capture_output=True, timeout=COMMAND_TIMEOUT)
    assert r.returncode == 0, r.stderr.decode()
    lines = r.stdout.decode("utf-8").splitlines()
    assert len(lines) == len(paths)
    return {json.loads(line)["file"]: line for line in lines}


def read_outputs(outdir: pathlib.Path):
    manifest = [json.loads(line) for line in
                (outdir / "manifest.jsonl").read_text(encoding="utf-8").splitlines()]
    parts: Dict[str, List[str]] = {}
    for p in sorted(outdir.glob("part-*.jsonl")):
        parts[p.name] = p.read_text(encoding="utf-8").splitlines()
    leftovers = [p.name for p in outdir.iterdir()
                 if p.name != "manifest.jsonl" and p.name not in parts]
    return manifest, parts, leftovers


def part_run(name: str) -> str:
    """The run a part file belongs to: part-RUN-NNNNN.jsonl."""
    assert re.fullmatch(r"part-[0-9a-f]{8}-\d{5}\.jsonl", name), name
    return name.split("-")[1]


def dask_cli(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "sddconv.dask", *args], capture_output=True,
                          text=True, timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)


@pytest.mark.parametrize("args, words", [
    ([], "required"),
    (["--scheduler", "tcp://127.0.0.1:1", "x.sdd"], "-o/--output"),
    (["--scheduler", "tcp://127.0.0.1:1", "-o", "out", "--partition-size", "0", "x.sdd"],
     "must be at least 1"),
    (["--scheduler", "tcp://127.0.0.1:1", "-o", "out", "--encoding", "NO-SUCH", "x.sdd"],
     'unknown encoding "NO-SUCH"'),
])
def test_usage_errors_exit_2(tmp_path, args, words):
    r = subprocess.run([sys.executable, "-m", "sddconv.dask", *args], capture_output=True,
                       text=True, timeout=COMMAND_TIMEOUT, cwd=tmp_path)
    assert r.returncode == 2
    assert words in r.stderr
    assert not (tmp_path / "out").exists()


def test_command_line_exit_status_and_summary(cluster, inputs, tmp_path):
    good = [str(p) for p in inputs["made"][:30]]
    out = tmp_path / "out"
    r = dask_cli("--scheduler", cluster.address, "-o", str(out), "--partition-size", "7", *good)
    assert r.returncode == 0, r.stderr
    assert r.stderr.splitlines()[-1].startswith("sddconv.dask: 30 files: 30 converted, 0 failed")
    manifest, parts, leftovers = read_outputs(out)
    assert len(parts) == 5 and leftovers == []
    run = part_run(next(iter(parts)))
    assert sorted(parts) == [f"part-{run}-{n:05d}.jsonl" for n in range(5)]

    # Again into the same folder with one partition and a bad file: the
    # manifest covers the folder, so the lines and parts of the other 29
    # stay; the failure is named, exit 1.
    protected = str(inputs["bad"][[p.name for p in inputs["bad"]].index("protected.sdd")])
    r = dask_cli("--scheduler", cluster.address, "-o", str(out), "--partition-size", "100",
                 good[0], protected)
    assert r.returncode == 1
    assert f"sddconv.dask: {protected}: {cli_reason(protected)}" in r.stderr.splitlines()
    assert "2 files: 1 converted, 1 failed" in r.stderr
    manifest, parts, leftovers = read_outputs(out)
    assert leftovers == []
    by_path = {m["path"]: m for m in manifest}
    assert [m["path"] for m in manifest] == good + [protected]
    assert by_path[protected]["status"] == "failed"
    assert part_run(by_path[good[0]]["outputs"][0]) != run
    assert {m["outputs"][0] for m in manifest if m["outputs"]} == set(parts)

    # --skip-existing: nothing is converted again
    r = dask_cli("--scheduler", cluster.address, "-o", str(out), "--skip-existing", *good)
    assert r.returncode == 0, r.stderr
    assert "30 files: 0 converted, 0 failed, 30 done before" in r.stderr

    # On a terminal: the progress bar, then the summary. The terminal is
    # read while the run goes on, so that a full one never stops it.
    main, side = pty.openpty()
    shown = b""
    p = None
    try:
        p = subprocess.Popen([sys.executable, "-m", "sddconv.dask", "--scheduler",
                              cluster.address, "-o", str(tmp_path / "tty"), *good],
                             stdout=subprocess.PIPE, stderr=side, stdin=subprocess.DEVNULL)
        os.close(side)
        side = -1
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while time.monotonic() < deadline:
            if select.select([main], [], [], 0.1)[0]:
                try:
                    chunk = os.read(main, 65536)
                except OSError:  # the other side closed: the run is over
                    break
                if not chunk:
                    break
                shown += chunk
        p.communicate(timeout=max(1, deadline - time.monotonic()))
        stderr = shown.decode()
    finally:
        if p is not None and p.poll() is None:
            p.kill()
            p.wait(timeout=30)
        os.close(main)
        if side >= 0:
            os.close(side)
    assert p.returncode == 0, stderr
    assert "[1/1 parts]" in stderr
    assert "30 files: 30 converted, 0 failed" in stderr

    # A scheduler nobody listens on.
    r = dask_cli("--scheduler", f"tcp://127.0.0.1:{free_port()}", "--connect-timeout", "2",
                 "-o", str(tmp_path / "o2"), good[0])
    assert r.returncode == 1 and "cannot reach the scheduler" in r.stderr


def test_fsspec_urls_are_listed_and_read_through_fsspec(cluster, inputs, tmp_path):
    folder = tmp_path / "decks"
    (folder / "sub").mkdir(parents=True)
    local = [folder / "one.sdd", folder / "sub" / "two.sda", folder / "bad.sdd", folder / "deck"]
    shutil.copy(inputs["made"][0], local[0])
    shutil.copy(CORPUS[0], local[1])
    shutil.copy(inputs["bad"][0], local[2])
    shutil.copy(inputs["made"][1], local[3])
    texts = [folder / "notes.txt", folder / "text.sdd"]
    texts[0].write_text("listed, and skipped")
    texts[1].write_text("not a compound file: listed, and skipped")
    url = f"file://{folder}"
    listed = sddconv.dask.list_inputs([url], recursive=True)
    assert listed == [f"file://{p}" for p in sorted(map(str, local + texts))]
    assert sddconv.dask.list_inputs([url]) == [f"file://{p}" for p in (
        local[2], local[3], texts[0], local[0], texts[1])]

    summary = sddconv.dask.convert([url], cluster.client, tmp_path / "out", recursive=True,
                                   progress=False)
    assert (summary.converted, summary.failed, summary.skipped) == (3, 1, 2)
    manifest, parts, _ = read_outputs(tmp_path / "out")
    assert [m["path"] for m in manifest] == listed
    got = {json.loads(line)["file"]: json.loads(line) for lines in parts.values()
           for line in lines}
    expected = expected_lines([str(local[0]), str(local[1]), str(local[3])])
    for p in (local[0], local[1], local[3]):
        assert got[f"file://{p}"] == {**json.loads(expected[str(p)]), "file": f"file://{p}"}
    assert manifest[0]["reason"] == cli_reason(str(local[2]))


@pytest.mark.parametrize("recursive, extensions", [
    (True, None), (False, None), (True, ["sdd"]), (True, ["SDA", "txt"]), (False, ["sda"])])
def test_an_fsspec_url_is_scanned_by_the_same_rules_as_a_local_directory(
        tmp_path, recursive, extensions):
    # depth cap, links to directories not followed, extensions in any case,
    # name order and the errors' words: one walk for both, so the same list
    tree = tmp_path / "tree"
    deep = tree.joinpath("a", *["d"] * sddconv.dask.MAX_SCAN_DEPTH)
    deep.mkdir(parents=True)
    for f in (tree / "one.sdd", tree / "Two.SDA", tree / "notes.txt", tree / "a" / "three.sdd",
              deep / "too-deep.sdd", deep.parent / "deepest.sda"):
        f.write_bytes(b"x")
    (tree / "linked").symlink_to(tree / "a", target_is_directory=True)
    local_errors: List[str] = []
    url_errors: List[str] = []
    local = sddconv.dask.list_inputs([str(tree)], recursive, extensions, errors=local_errors)
    remote = sddconv.dask.list_inputs([f"file://{tree}"], recursive, extensions,
                                      errors=url_errors)
    assert remote == [f"file://{p}" for p in local]
    assert url_errors == [f"file://{e}" for e in local_errors]
    assert bool(local_errors) == recursive  # the 65th level is named, not read
    assert (str(deep.parent / "deepest.sda") in local) == (
        recursive and (extensions is None or "SDA" in extensions))
    assert not any("linked" in p or "too-deep" in p for p in local)


def test_a_worker_killed_mid_run_loses_no_document_and_duplicates_none(cluster, inputs, tmp_path):
    root = inputs["root"]
    corpus = [str(p) for p in CORPUS]
    args = [str(root / "made"), *corpus, str(root / "bad"), inputs["missing"]]
    listed = sddconv.dask.list_inputs(args, recursive=True)
    made = sorted(str(p) for p in inputs["made"])
    # scanned: the text file and the compound file without a drawing (and
    # without a class: another program's) are listed, and skipped
    bad = [str(p) for p in inputs["bad"] if p.name not in ("text.sdd", "no-drawing.sdd")]
    other = str(inputs["root"] / "bad" / "no-drawing.sdd")
    text = str(inputs["root"] / "bad" / "text.sdd")
    assert listed == made + corpus + sorted(bad + [other, text]) + [inputs["missing"]]

    out = tmp_path / "out"
    result: Dict[str, object] = {}

    def run():
        try:
            result["summary"] = sddconv.dask.convert(args, cluster.client, out, recursive=True,
                                                     partition_size=25, progress=False)
        except BaseException as e:  # noqa: B036 - reported by the test
            result["error"] = e

    runner = threading.Thread(target=run, daemon=True)
    runner.start()
    # Once parts are being written, kill a worker that is converting one.
    killed = None
    deadline = time.monotonic() + RUN_TIMEOUT
    while killed is None and runner.is_alive() and time.monotonic() < deadline:
        if out.is_dir() and len(list(out.glob("part-*.jsonl"))) >= 3:
            names = cluster.worker_names()
            busy = [names[a] for a, keys in cluster.client.processing().items()
                    if keys and a in names]
            if busy:
                killed = busy[0]
                cluster.kill(killed)
        time.sleep(0.005)
    runner.join(timeout=max(1, deadline - time.monotonic()))
    assert not runner.is_alive(), "the batch did not finish in time"
    assert killed is not None, "the batch ended before a worker could be killed"
    assert "error" not in result, result.get("error")
    assert len(cluster.worker_names()) == WORKERS - 1

    summary = result["summary"]
    good = made + corpus
    assert (summary.files, summary.converted, summary.failed, summary.skipped) == (
        len(listed), len(good), len(bad) + 1, 2)

    manifest, parts, leftovers = read_outputs(out)
    assert leftovers == []
    assert [m["path"] for m in manifest] == listed  # every input once, in input order
    by_path = {m["path"]: m for m in manifest}

    # Every converted document's line, the command line's line, in exactly
    # one part: the one its manifest line names.
    expected = expected_lines(good)
    seen: Dict[str, str] = {}
    for part, lines in parts.items():
        for line in lines:
            path = json.loads(line)["file"]
            assert path not in seen, f"{path} in {seen[path]} and {part}"
            seen[path] = part
            assert line == expected[path]
    assert sorted(seen) == sorted(good)
    for path in good:
        m = by_path[path]
        data = pathlib.Path(path).read_bytes()
        assert (m["size"], m["sha256"]) == (len(data), hashlib.sha256(data).hexdigest())
        assert (m["status"], m["reason"], m["outputs"]) == ("converted", None, [seen[path]])

    for path in bad:
        m = by_path[path]
        assert (m["status"], m["outputs"], m["size"]) == ("failed", [], os.path.getsize(path))
        assert m["reason"] == cli_reason(path)
    assert by_path[other]["status"] == by_path[text]["status"] == "skipped"
    assert by_path[other]["reason"] == cli_reason(other)
    assert by_path[text]["reason"] == "not a compound file: plain text"
    assert by_path[inputs["missing"]]["reason"] == "no such file"
    assert sorted(summary.failures) == sorted((p, by_path[p]["reason"])
                                              for p in bad + [inputs["missing"]])


# Inputs of a directory scan, by what the client must make of them.
SCAN_TREE = {
    "a.sdd": "compound",
    "deck.vor": "compound",
    "deck": "compound",  # no extension
    "text.sdd": "text",  # named like a presentation, no compound file
    "notes.txt": "text",
    "sub/b.sda": "compound",
    "sub/LOUD.VOR": "compound",
    "sub/deeper/c.sdp": "compound",
}


@pytest.fixture(scope="module")
def scan_tree(tmp_path_factory, inputs):
    root = tmp_path_factory.mktemp("scan") / "in"
    for name, what in SCAN_TREE.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        if what == "compound":
            shutil.copy(inputs["made"][0], root / name)
        else:
            (root / name).write_text("plain text, whatever the name says\n" * 4)
    # a symbolic link to a directory is not followed (it would list sub twice)
    os.symlink(root / "sub", root / "link")
    return root


@pytest.mark.parametrize("operands, options, found", [
    (["in"], [], ["in/a.sdd", "in/deck", "in/deck.vor", "in/notes.txt", "in/text.sdd"]),
    (["in"], ["-r"], ["in/a.sdd", "in/deck", "in/deck.vor", "in/notes.txt", "in/sub/LOUD.VOR",
                      "in/sub/b.sda", "in/sub/deeper/c.sdp", "in/text.sdd"]),
    (["in"], ["-r", "--ext", "vor"], ["in/deck.vor", "in/sub/LOUD.VOR"]),
    (["in"], ["-r", "--ext", "SDD,sdp"], ["in/a.sdd", "in/sub/deeper/c.sdp", "in/text.sdd"]),
    (["in"], ["--ext", "sda"], []),
    # named on the command line: an input whatever its name or content
    (["in/text.sdd", "in/notes.txt", "in/sub"], ["--ext", "vor"],
     ["in/text.sdd", "in/notes.txt", "in/sub/LOUD.VOR"]),
])
def test_directories_are_listed_by_content_as_the_command_line_lists_them(
        scan_tree, tmp_path, monkeypatch, operands, options, found):
    monkeypatch.chdir(scan_tree.parent)
    recursive = "-r" in options
    ext = options[options.index("--ext") + 1].split(",") if "--ext" in options else None
    assert sddconv.dask.list_inputs(operands, recursive, ext) == found

    # the command line's manifest names the same inputs in the same order
    r = subprocess.run([str(SDDCONV), "json", "-q", *options, "-o", str(tmp_path / "out"),
                        *operands], capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
    if found:
        manifest = (tmp_path / "out" / "manifest.jsonl").read_text().splitlines()
        assert [json.loads(line)["path"] for line in manifest] == found, r.stderr
    else:
        assert r.returncode == 1 and "no presentations" in r.stderr


def run_as_other_user(args: List[str], **kw) -> subprocess.CompletedProcess:
    """Runs `args` as a user that a directory of mode 000 keeps out, even
    when the tests run as root."""
    prefix = (["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
              if os.geteuid() == 0 else [])
    return subprocess.run(prefix + args, capture_output=True, text=True,
                          timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL, **kw)


def public_copy(public: pathlib.Path, env: Dict[str, str]) -> Tuple[str, Dict[str, str]]:
    """The build tree may sit in a private directory (mode 700, as a clone in
    a home folder) that the other user cannot enter: copies sddconv, the
    libraries beside it (the filter among them) and the package into
    `public`, readable by everyone. Returns the copied sddconv and `env`
    with the folders that find the copies first."""
    public.mkdir()
    os.chmod(public, 0o755)
    for f in [SDDCONV, *sorted(BUILD.glob("lib*.so*"))]:
        shutil.copy2(f, public / f.name, follow_symlinks=False)
    shutil.copytree(pathlib.Path(sddconv.__file__).resolve().parent, public / "python" / "sddconv",
                    symlinks=True, ignore=shutil.ignore_patterns("__pycache__"))
    return str(public / SDDCONV.name), {**env, "LD_LIBRARY_PATH": str(public),
                                        "PYTHONPATH": str(public / "python")}


def test_unreadable_and_too_deep_directories_are_reported_as_the_command_line_does(
        cluster, inputs, bad_inputs):
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        pytest.skip("running as root without setpriv: no directory is unreadable")
    # Under /tmp, not pytest's folder: the other user must reach it.
    with tempfile.TemporaryDirectory(prefix="sddconv-scan-") as top:
        top = pathlib.Path(top)
        os.chmod(top, 0o755)
        scan = top / "scan"
        (scan / "locked").mkdir(parents=True)
        shutil.copy(inputs["made"][0], scan / "ok.vor")
        shutil.copy(bad_inputs["no-drawing"], scan / "other.sdd")  # another program's: skipped
        shutil.copy(bad_inputs["text"], scan / "text.sdd")  # no compound file: skipped too
        shutil.copy(inputs["made"][1], scan / "locked" / "hidden.sdd")
        # scan/deep is one level down: its 64th "d" is one too many
        deep = scan.joinpath("deep", *["d"] * (sddconv.dask.MAX_SCAN_DEPTH + 2))
        deep.mkdir(parents=True)
        shutil.copy(inputs["made"][2], deep / "lost.sdd")
        for out in ("cli", "dask"):
            (top / out).mkdir(mode=0o777)
            os.chmod(top / out, 0o777)
        program, env = str(SDDCONV), {**os.environ, "HOME": str(top / "dask")}
        if os.geteuid() == 0:
            program, env = public_copy(top / "public", env)
            probe = run_as_other_user([program, "--version"], env=env)
            probe_py = run_as_other_user([sys.executable, "-c", "import sddconv.dask"], env=env)
            if probe.returncode != 0 or probe_py.returncode != 0:
                pytest.skip("running as root, and the case needs another user, who cannot run "
                            f"sddconv or {sys.executable} from {top}: "
                            f"{probe.stderr.strip()} {probe_py.stderr.strip()}")
        os.chmod(scan / "locked", 0)
        try:
            cli_run = run_as_other_user([program, "json", "-r", "-o", str(top / "cli"),
                                         str(scan)], env=env)
            dask_run = run_as_other_user([sys.executable, "-m", "sddconv.dask", "--scheduler",
                                          cluster.address, "-o", str(top / "dask"), "-r",
                                          str(scan)], env=env)
        finally:
            os.chmod(scan / "locked", 0o755)

        def complaints(stderr: str, prog: str) -> List[str]:
            return sorted(line[len(prog) + 2:] for line in stderr.splitlines()
                          if line.startswith(f"{prog}: {scan}/"))

        locked = f"{scan}/locked: cannot read the directory: Permission denied"
        too_deep = (f"{scan}/deep{'/d' * sddconv.dask.MAX_SCAN_DEPTH}: more than "
                    f"{sddconv.dask.MAX_SCAN_DEPTH} directory levels; not read")
        assert complaints(cli_run.stderr, "sddconv") == sorted([locked, too_deep])
        assert complaints(dask_run.stderr, "sddconv.dask") == sorted([locked, too_deep])
        # everything found converted or was skipped, and still the run failed
        assert cli_run.returncode == dask_run.returncode == 1, dask_run.stderr
        assert "3 files: 1 converted, 0 failed, 2 not presentations" in cli_run.stderr
        assert "3 files: 1 converted, 0 failed, 2 not presentations" in dask_run.stderr

        def statuses(manifest: pathlib.Path):
            return [(m["path"], m["status"], m["reason"]) for m in
                    map(json.loads, manifest.read_text(encoding="utf-8").splitlines())]

        assert statuses(top / "dask" / "manifest.jsonl") == statuses(
            top / "cli" / "manifest.jsonl") == [
            (str(scan / "ok.vor"), "converted", None),
            (str(scan / "other.sdd"), "skipped", cli_reason(str(scan / "other.sdd"))),
            (str(scan / "text.sdd"), "skipped", "not a compound file: plain text")]
        # From Python: the lines go into `errors`, or without it an OSError.
        errors: List[str] = []
        assert sddconv.dask.list_inputs([str(scan)], True, errors=errors) == [
            str(scan / "locked" / "hidden.sdd"), str(scan / "ok.vor"), str(scan / "other.sdd"),
            str(scan / "text.sdd")]
        assert errors == [too_deep]
        with pytest.raises(OSError, match="directory levels; not read"):
            sddconv.dask.list_inputs([str(scan)], recursive=True)


def zip_head(name: str, content: bytes) -> bytes:
    """The start of a zip archive: one member stored as it is, as an
    OpenDocument file starts with its "mimetype"."""
    n = name.encode()
    return (b"PK\x03\x04" + (10).to_bytes(2, "little") + bytes(12) +
            len(content).to_bytes(4, "little") * 2 + len(n).to_bytes(2, "little") + bytes(2) +
            n + content)


def test_a_scan_gives_the_command_lines_manifest_lines_and_reasons(cluster, inputs, bad_inputs,
                                                                   tmp_path):
    scan = tmp_path / "scan"
    scan.mkdir()
    shutil.copy(inputs["made"][0], scan / "a.sdd")
    # a name that is not UTF-8 (Latin-1), kept as bytes
    shutil.copy(inputs["made"][1], os.path.join(os.fsencode(scan), b"M\xe4rz.sdd"))
    shutil.copy(bad_inputs["foreign"], scan / "letter.doc")
    (scan / "notes.sdd").write_text("plain text, named like a presentation\n")
    (scan / "odp.sdd").write_bytes(
        zip_head("mimetype", b"application/vnd.oasis.opendocument.presentation"))
    (scan / "zip.sdd").write_bytes(zip_head("readme.txt", b"hello"))
    (scan / "doc.sdd").write_bytes(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    shutil.copy(bad_inputs["cut-short"], scan / "cut.sdd")
    shutil.copy(bad_inputs["info-cut"], scan / "warns.sdd")

    cli_run = subprocess.run([str(SDDCONV), "json", "-o", str(tmp_path / "cli"), str(scan)],
                             capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
    dask_run = dask_cli("--scheduler", cluster.address, "-o", str(tmp_path / "dask"),
                        "--partition-size", "3", str(scan))
    assert cli_run.returncode == dask_run.returncode == 1, dask_run.stderr
    summary = "9 files: 2 converted, 1 converted with warnings, 1 failed, 5 not presentations"
    assert summary in cli_run.stderr
    assert summary in dask_run.stderr

    def lines(folder: pathlib.Path) -> List[bytes]:
        return (folder / "manifest.jsonl").read_bytes().splitlines()

    cli_lines, dask_lines = lines(tmp_path / "cli"), lines(tmp_path / "dask")
    assert len(cli_lines) == len(dask_lines) == 9
    for c, d in zip(cli_lines, dask_lines):
        cm, dm = json.loads(c), json.loads(d)
        # byte for byte, apart from the output: NAME.json there, the part here
        assert bool(cm["outputs"]) == bool(dm["outputs"])
        apart = rb'"outputs":\[[^]]*\](,"outputs_bytes":\[[^]]*\])?'
        assert re.sub(apart, b"", c) == re.sub(apart, b"", d)
    reasons = {os.path.basename(m["path"]): (m["type"], m["status"], m["reason"])
               for m in map(json.loads, dask_lines)}
    assert reasons == {
        "a.sdd": ("compound file", "converted", None),
        "M\ufffdrz.sdd": ("compound file", "converted", None),
        "cut.sdd": ("compound file", "failed", cli_reason(str(bad_inputs["cut-short"]))),
        "warns.sdd": ("compound file", "converted", None),
        "doc.sdd": ("pdf", "skipped", "not a compound file: PDF document"),
        "letter.doc": ("compound file", "skipped",
                       "not a StarOffice drawing or presentation: another program's compound "
                       "file (word processor 97\u20132003)"),
        "notes.sdd": ("text", "skipped", "not a compound file: plain text"),
        "odp.sdd": ("zip", "skipped",
                    "not a compound file: zip archive (OpenDocument presentation)"),
        "zip.sdd": ("zip", "skipped", "not a compound file: zip archive"),
    }
    assert [m.get("warnings") for m in map(json.loads, dask_lines)
            if m["path"].endswith("warns.sdd")] == [1]
    # the name's bytes are in the line, and the document in its part
    latin = json.loads(next(x for x in dask_lines if b"path_bytes" in x))
    assert bytes.fromhex(latin["path_bytes"]) == os.path.join(os.fsencode(scan), b"M\xe4rz.sdd")
    part = (tmp_path / "dask" / latin["outputs"][0]).read_text(encoding="utf-8")
    assert latin["path_bytes"] in part


def test_an_interrupted_run_keeps_its_parts_and_resumes_with_skip_existing(cluster, inputs,
                                                                         tmp_path):
    made = sorted(str(p) for p in inputs["made"])
    out = tmp_path / "out"
    args = [sys.executable, "-m", "sddconv.dask", "--scheduler", cluster.address, "-o", str(out),
            "--partition-size", "20", "-q", "-r", str(inputs["root"] / "made")]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + RUN_TIMEOUT
        while time.monotonic() < deadline and p.poll() is None:
            manifest = out / "manifest.jsonl"
            if manifest.exists() and manifest.read_bytes().count(b"\n") >= 100:
                break
            time.sleep(0.01)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=RUN_TIMEOUT)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait(timeout=30)
    err = err.decode()
    assert p.returncode == 130, err
    assert "Traceback" not in err and "destroyed" not in err and "Task" not in err, err
    assert err.startswith("sddconv.dask: interrupted: 2000 files: "), err
    first = [json.loads(line) for line in (out / "manifest.jsonl").read_text().splitlines()]
    assert 100 <= len(first) < 2000
    assert all(m["status"] == "converted" for m in first)

    r = subprocess.run(args + ["--skip-existing"], capture_output=True, text=True,
                       timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
    assert r.returncode == 0, r.stderr
    manifest, parts, leftovers = read_outputs(out)
    assert leftovers == []
    assert [m["path"] for m in manifest] == made  # every input once, in input order
    seen: Dict[str, str] = {}
    for part, lines in parts.items():
        for line in lines:
            path = json.loads(line)["file"]
            assert path not in seen, f"{path} in {seen[path]} and {part}"
            seen[path] = part
    assert seen == {m["path"]: m["outputs"][0] for m in manifest}
    # the lines of the first run stayed as they were
    kept = {m["path"]: m for m in manifest}
    assert all(kept[m["path"]] == m for m in first)
