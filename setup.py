# SPDX-License-Identifier: Apache-2.0
"""The wheel's build (pyproject.toml holds the rest): CMake builds the
module, libsddconv, the filter and the option store in a build folder of
their own, and they go into the package beside its Python files. The
module finds libsddconv by its RUNPATH $ORIGIN, the filter is found beside
libsddconv, the option store beside the filter: the wheel needs no
installed sddconv, only libgsf and Nettle (for the hashes) from the
system."""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(sddconv\s+VERSION\s+([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")).group(1)
MAJOR = VERSION.split(".")[0]
# What the module needs beside it, by the names it and the filter look for.
LIBRARIES = [f"libsddconv.so.{MAJOR}", f"libsddfilter.so.{MAJOR}", f"libsddutil.so.{MAJOR}",
             "libsddconv-raster.so", "libsddconv-paint.so"]
# setuptools' own folders, kept inside the (ignored) build folder.
BUILD_BASE = "build/wheel"


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        cmake = os.environ.get("CMAKE", "cmake")
        jobs = os.environ.get("SDD_JOBS") or str(os.cpu_count() or 1)
        subprocess.run([cmake, "-S", str(ROOT), "-B", str(tree), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DSDD_HOST=ON", "-DSDD_PYTHON=ON",
                        "-DSDD_PYTHON_WHEEL=ON", "-DSDD_TESTS=OFF", "-DSDD_BENCH=OFF",
                        "-DSDD_TOOLS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run([cmake, "--build", str(tree), "--target", "sddconv_python", "sddfilter",
                        "--parallel", jobs], check=True)
        built = list((tree / "python" / "sddconv").glob("_sddconv*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one module in {tree}/python/sddconv, found {built}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        for name in LIBRARIES:
            shutil.copyfile(tree / name, target.parent / name)  # the file, not the link
        for f in [target, *(target.parent / n for n in LIBRARIES)]:
            f.chmod(0o755)


(ROOT / BUILD_BASE).mkdir(parents=True, exist_ok=True)
setup(
    version=VERSION,
    # no sources: CMake builds it
    ext_modules=[Extension("sddconv._sddconv", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
