#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Documents per second through the Python package: sddconv.dask with 1, 2
and 4 single-threaded workers on this machine against `sddconv json --jobs 4`
on the same documents, sddconv.read from 1, 4 and 8 threads and sddconv.read_many
with as many threads of its own. Prints a
Markdown table (for docs/performance.md). A benchmark, not a test.

    bench/python_bench.py [--build build] [--documents 1000] [--slides 10] [--runs 3]

Needs a Release build with SDD_BENCH=ON (make_deck, sddconv, build/python).
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import pathlib
import platform
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def best(runs: int, once) -> float:
    """The shortest of `runs` timings of once() (seconds)."""
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        once()
        times.append(time.perf_counter() - started)
    return min(times)


class LocalCluster:
    """A `dask scheduler` and `workers` single-threaded `dask worker`s."""

    def __init__(self, workers: int, directory: pathlib.Path):
        self.address = f"tcp://127.0.0.1:{free_port()}"
        self.processes = []
        log = open(directory / "dask.log", "ab")
        port = self.address.rsplit(":", 1)[1]
        self.processes.append(subprocess.Popen(
            [sys.executable, "-m", "dask", "scheduler", "--host", "127.0.0.1", "--port", port,
             "--no-dashboard"],
            stdout=log, stderr=log))
        for n in range(workers):
            self.processes.append(subprocess.Popen(
                [sys.executable, "-m", "dask", "worker", self.address, "--nthreads", "1",
                 "--no-nanny", "--no-dashboard", "--host", "127.0.0.1", "--name", f"w{n}",
                 "--local-directory", str(directory / f"w{n}"), "--death-timeout", "30"],
                stdout=log, stderr=log))
        log.close()
        from distributed import Client

        deadline = time.monotonic() + 60
        while True:
            try:
                self.client = Client(self.address, timeout=5)
                break
            except (OSError, TimeoutError):
                if time.monotonic() > deadline:
                    self.close()
                    raise
                time.sleep(0.2)
        self.client.wait_for_workers(workers, timeout=60)

    def close(self) -> None:
        if getattr(self, "client", None) is not None:
            self.client.close()
        for p in self.processes:
            p.terminate()
        for p in self.processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--documents", type=int, default=1000)
    parser.add_argument("--slides", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [str(build / "python"), *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))])
    import sddconv
    import sddconv.dask

    work = pathlib.Path(tempfile.mkdtemp(prefix="sddconv-pybench-"))
    try:
        decks = work / "decks"
        decks.mkdir()
        subprocess.run([str(build / "make_deck"), str(args.slides), str(decks),
                        str(args.documents)], check=True)
        paths = sorted(str(p) for p in decks.iterdir())
        n = len(paths)
        rows = []

        def cli_once():
            out = work / "cli"
            shutil.rmtree(out, ignore_errors=True)
            subprocess.run([str(build / "sddconv"), "json", "-q", "--jobs", "4", str(decks), "-o",
                            str(out)], check=True)

        t = best(args.runs, cli_once)
        rows.append(("`sddconv json --jobs 4 DIR -o OUT`", t, n / t))

        for workers in (1, 2, 4):
            (work / f"c{workers}").mkdir()
            cluster = LocalCluster(workers, work / f"c{workers}")
            try:
                def dask_once():
                    s = sddconv.dask.convert([str(decks)], cluster.client, work / "dask",
                                             partition_size=50, progress=False)
                    assert s.converted == n, s.failures[:3]

                t = best(args.runs, dask_once)
            finally:
                cluster.close()
            rows.append((f"sddconv.dask, {workers} worker{'s' if workers > 1 else ''} "
                         "(1 thread each)", t, n / t))

        # Each thread reads a document and lets it go, as a pipeline that
        # indexes documents does. (Keeping all 1,000 dicts costs more than
        # reading them: Python's collector walks every object kept so far.)
        def read_one(path: str) -> int:
            return len(sddconv.read(path)["sections"])

        def text_one(path: str) -> int:
            return len(sddconv.text(path))

        for what, one in (("read", read_one), ("text", text_one)):
            for threads in (1, 4, 8):
                def run_once():
                    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
                        for _ in pool.map(one, paths):
                            pass

                t = best(args.runs, run_once)
                rows.append((f"sddconv.{what} from {threads} thread{'s' if threads > 1 else ''}",
                             t, n / t))

        # The module's own threads convert, the calling thread makes the dicts.
        for threads in (1, 4, 8):
            def many_once():
                for doc in sddconv.read_many(paths, threads=threads):
                    len(doc["sections"])

            t = best(args.runs, many_once)
            rows.append((f"sddconv.read_many, {threads} thread{'s' if threads > 1 else ''}", t,
                         n / t))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    cpu = "unknown"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    print(f"Machine: {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; "
          f"load average after the run {load}")
    print(f"\n{n:,} decks of {args.slides} slides; best of {args.runs} runs.\n")
    print("| Run | Time | Documents/s |")
    print("|---|---|---|")
    for what, t, rate in rows:
        print(f"| {what} | {t:.2f} s | {rate:,.0f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
