# SPDX-License-Identifier: Apache-2.0
"""The wheel: built from a copy of the sources with `python3 -m build --wheel
--no-isolation`, installed with pip into a fresh virtual environment (of a
Python that is not Debian's when the machine has one), and used there with
nothing of the build tree in reach: every corpus file converts as the
command line converts it."""

from __future__ import annotations

import glob
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from typing import Dict, Optional

import pytest

from conftest import CORPUS, SOURCE_DIR, cli

pytest.importorskip("build", reason="no python3-build: the wheel cannot be built")

VERSION = re.search(r"project\(sddconv\s+VERSION\s+([0-9.]+)",
                    (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")).group(1)
MAJOR = VERSION.split(".")[0]
TAG = f"cp{sys.version_info[0]}{sys.version_info[1]}"
WHEEL = f"sddconv-{VERSION}-{TAG}-{TAG}-linux_x86_64.whl"
MODULE = f"sddconv/_sddconv{sysconfig.get_config_var('EXT_SUFFIX')}"
# Seconds the wheel's build (a CMake build of the module and the libraries)
# and any one command in the environment may take.
BUILD_TIMEOUT = 600
RUN_TIMEOUT = 300


def other_python() -> Optional[str]:
    """A Python of this version that is not Debian's (pyenv's, one on PATH
    outside /usr), or None."""
    xy = f"{sys.version_info[0]}.{sys.version_info[1]}"
    roots = [os.environ.get("PYENV_ROOT", ""), os.path.expanduser("~/.pyenv")]
    candidates = [p for r in roots if r for p in sorted(glob.glob(f"{r}/versions/{xy}*/bin/python3"))]
    for d in os.environ.get("PATH", "").split(os.pathsep):
        candidates += [os.path.join(d, f"python{xy}"), os.path.join(d, "python3")]
    for c in candidates:
        real = os.path.realpath(c)
        if not os.access(real, os.X_OK) or real.startswith("/usr/"):
            continue
        r = subprocess.run([real, "-c", "import sys, venv; print('%d.%d' % sys.version_info[:2])"],
                           capture_output=True, text=True, timeout=RUN_TIMEOUT)
        if r.returncode == 0 and r.stdout.strip() == xy:
            return real
    return None


@pytest.fixture(scope="module")
def wheel(tmp_path_factory) -> pathlib.Path:
    # A copy of the sources, so that the build's folders land nowhere else.
    top = tmp_path_factory.mktemp("wheel")
    src = top / "src"
    def ignore(directory: str, names):
        top = pathlib.Path(directory) == SOURCE_DIR
        return [n for n in names if n in (".git", "__pycache__")
                or (top and (n.startswith("build") or n == "dist"))]

    shutil.copytree(SOURCE_DIR, src, ignore=ignore)
    r = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                        "--outdir", str(top / "dist"), str(src)],
                       capture_output=True, text=True, timeout=BUILD_TIMEOUT)
    assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-4000:]
    assert sorted(p.name for p in (top / "dist").iterdir()) == [WHEEL]
    return top / "dist" / WHEEL


@pytest.fixture(scope="module")
def venv(wheel, tmp_path_factory) -> Dict[str, str]:
    """The environment's python, and what it says about the package."""
    python = other_python() or sys.executable
    env_dir = tmp_path_factory.mktemp("venv") / "env"
    clean = {k: v for k, v in os.environ.items()
             if k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "SDDCONV_FILTER", "VIRTUAL_ENV",
                          "PYTHONHOME")}
    clean.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    r = subprocess.run([python, "-m", "venv", str(env_dir)], capture_output=True, text=True,
                       env=clean, timeout=RUN_TIMEOUT)
    assert r.returncode == 0, r.stderr
    py = str(env_dir / "bin" / "python")
    r = subprocess.run([py, "-m", "pip", "install", "--no-deps", str(wheel)],
                       capture_output=True, text=True, env=clean, timeout=RUN_TIMEOUT)
    assert r.returncode == 0, r.stdout + r.stderr
    return {"python": py, "base": python, "dir": str(env_dir), "env": clean}


def run_in(venv: Dict[str, str], *args: str) -> subprocess.CompletedProcess:
    # From an empty folder: the sources' python/ must not be what imports.
    cwd = pathlib.Path(venv["dir"]).parent
    return subprocess.run([venv["python"], *args], capture_output=True, text=True,
                          env=venv["env"], cwd=cwd, timeout=RUN_TIMEOUT)


def test_the_wheel_holds_the_package_the_module_and_its_libraries(wheel):
    with zipfile.ZipFile(wheel) as z:
        names = set(z.namelist())
        info = f"sddconv-{VERSION}.dist-info"
        metadata = z.read(f"{info}/METADATA").decode()
        wheel_info = z.read(f"{info}/WHEEL").decode()
        z.extract(MODULE, wheel.parent)
        z.extract(f"sddconv/libsddfilter.so.{MAJOR}", wheel.parent)
    ours = {n for n in names if not n.startswith(f"{info}/")}
    python_files = {f"sddconv/{p.relative_to(SOURCE_DIR / 'python' / 'sddconv')}"
                    for p in (SOURCE_DIR / "python" / "sddconv").rglob("*")
                    if p.is_file() and "__pycache__" not in p.parts}
    assert ours == python_files | {MODULE, "sddconv/libsddconv-raster.so",
                                   "sddconv/libsddconv-paint.so"} | {
        f"sddconv/lib{n}.so.{MAJOR}" for n in ("sddconv", "sddfilter", "sddutil")}
    assert "sddconv/dask/__main__.py" in ours
    assert "License: Apache-2.0" in metadata.splitlines()
    assert f"{info}/LICENSE" in names
    assert f"Tag: {TAG}-{TAG}-linux_x86_64" in wheel_info.splitlines()
    assert "Root-Is-Purelib: false" in wheel_info.splitlines()
    # Only $ORIGIN: no path of the build tree, no empty entry (the current
    # folder).
    for f in (MODULE, f"sddconv/libsddfilter.so.{MAJOR}"):
        d = subprocess.run(["readelf", "-d", str(wheel.parent / f)], capture_output=True,
                           text=True, check=True).stdout
        assert re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library \w+: \[(.*)\]", d) == ["$ORIGIN"], f


def test_the_installed_wheel_converts_every_corpus_file_as_the_command_line(venv):
    script = ("import json, sys, sddconv, sddconv.dask\n"
              "paths = sys.argv[1:]\n"
              "sddconv.text(paths[0])\n"  # loads the filter
              "maps = open('/proc/self/maps').read()\n"
              "libs = sorted({l.split()[-1] for l in maps.splitlines() if 'libsdd' in l})\n"
              "print(json.dumps({'file': sddconv.__file__, 'version': sddconv.__version__,\n"
              "    'filter': sddconv._sddconv.filter_path(), 'libs': libs,\n"
              "    'base': sys.base_prefix,\n"
              "    'results': {p: [sddconv.text(p), sddconv.read(p),\n"
              "                    sddconv.text(p, extended=False),\n"
              "                    sddconv.read(p, extended=False)] for p in paths},\n"
              "    'png': sddconv.render(paths[0], format='png', width=40)[:8].hex(),\n"
              "    'drawing': sorted({l.split()[-1] for l in open('/proc/self/maps')\n"
              "                       .read().splitlines() if 'libsddconv-' in l})}))\n")
    r = run_in(venv, "-c", script, *map(str, CORPUS))
    assert r.returncode == 0, r.stderr
    got = json.loads(r.stdout)
    site = pathlib.Path(venv["dir"]).resolve()
    package = pathlib.Path(got["file"]).resolve().parent
    assert package.is_relative_to(site)
    assert got["base"] == subprocess.run(
        [venv["base"], "-c", "import sys; print(sys.base_prefix)"], capture_output=True,
        text=True, check=True).stdout.strip()
    # libsddconv, the filter and the option store: the wheel's, beside the module
    assert [pathlib.Path(p).resolve() for p in got["libs"]] == [
        package / f"lib{n}.so.{MAJOR}" for n in ("sddconv", "sddfilter", "sddutil")]
    assert pathlib.Path(got["filter"]).resolve() == package / f"libsddfilter.so.{MAJOR}"
    # the PNG's module only once a picture is drawn, the wheel's own (its
    # short way: a picture it draws needs no librsvg)
    assert got["png"] == "89504e470d0a1a0a"
    assert [pathlib.Path(p).resolve() for p in got["drawing"]] == [package / "libsddconv-paint.so"]
    # the version the command line prints
    assert cli("--version").stdout.decode().splitlines()[0] == f"sddconv {got['version']}"
    for path in CORPUS:
        text, doc, plain_text, plain_doc = got["results"][str(path)]
        assert text == cli("text", str(path)).stdout.decode("utf-8"), path.name
        assert doc == json.loads(cli("json", str(path)).stdout), path.name
        assert plain_text == cli("text", "--plain", str(path)).stdout.decode("utf-8"), path.name
        assert plain_doc == json.loads(cli("json", "--plain", str(path)).stdout), path.name


def test_the_dask_front_end_runs_and_pip_names_the_licence(venv):
    r = run_in(venv, "-m", "sddconv.dask", "--help")
    assert r.returncode == 0 and r.stdout.startswith("usage: python3 -m sddconv.dask"), r.stderr
    r = run_in(venv, "-m", "pip", "show", "sddconv")
    assert r.returncode == 0, r.stderr
    fields = dict(line.split(": ", 1) for line in r.stdout.splitlines() if ": " in line)
    assert fields["Name"] == "sddconv" and fields["Version"] == VERSION
    assert fields["License"] == "Apache-2.0"
