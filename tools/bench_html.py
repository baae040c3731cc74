#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Speed of `sddconv html`: N made documents (default 10,000; 1 to 12
slides of made-up words each, one in a hundred damaged) turned into a site
by one sddconv run with --jobs J, and then, in headless Chromium, how long
the index page takes to open and a one-word search takes. A benchmark, not
a test: it prints figures for docs/performance.md.

    tools/bench_html.py [--build DIR] [--docs N] [--jobs J] [--keep DIR] [--no-browser]
                        [--thumbnails svg|png] [--pdf] [--reuse]

--thumbnails and --pdf are passed to `sddconv html`; --reuse builds the site
again from the collection an earlier run left in --keep DIR.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Made-up words of the collection, and how many a slide holds.
VOCABULARY = 30000
WORDS_PER_SLIDE = (10, 60)
# Documents one sddmake run makes.
MAKE_BATCH = 200


def word(rng):
    return "".join(rng.choice("bcdfghklmnprstvz") + rng.choice("aeiou")
                   for _ in range(rng.randint(2, 5)))


def description(rng, vocabulary, n):
    pages = []
    for s in range(rng.randint(1, 12)):
        text = " ".join(rng.choice(vocabulary) for _ in range(rng.randint(*WORDS_PER_SLIDE)))
        pages.append({"value": 1, "objects": [
            {"kind": 20, "rect": [1000, 1000, 27000, 3000], "layer": 2,
             "paragraphs": [f"Deck {n} slide {s + 1}"]},
            {"kind": 21, "rect": [1000, 4000, 27000, 19000], "layer": 2,
             "paragraphs": [text[i:i + 200] for i in range(0, len(text), 200)]}]})
        pages.append({"value": 2, "objects": []})
    return {"properties": {"title": f"Deck {n}: {rng.choice(vocabulary)}",
                           "created": {"by": rng.choice(["Ann", "Bob", "Carol", "Dan"]),
                                       "date": f"{rng.randint(1995, 2005)}-0{rng.randint(1, 9)}-1{rng.randint(0, 9)}",
                                       "time": "10:00:00"}},
            "layers": [{"id": 1, "name": "LAYER_BACKGRNDOBJ"}, {"id": 2, "name": "LAYER_LAYOUT"}],
            "masterPages": [{"width": 28000, "height": 21000, "objects": []}],
            "pages": pages}


def make_collection(sddmake, where, docs, jobs):
    rng = random.Random(14)
    vocabulary = sorted({word(rng) for _ in range(VOCABULARY)})
    descs = where / "desc"
    inputs = where / "in"
    descs.mkdir()
    inputs.mkdir()
    jobs_list = []
    for n in range(docs):
        d = descs / f"{n:05d}.json"
        d.write_text(json.dumps(description(rng, vocabulary, n)))
        jobs_list.append((d, inputs / f"{n // 1000:02d}" / f"deck-{n:05d}.sdd"))
    for sub in {out.parent for _, out in jobs_list}:
        sub.mkdir()

    # sddmake takes many description/output pairs a run
    def make(batch):
        args = [str(x) for pair in batch for x in pair]
        subprocess.run([sddmake, *args], check=True, capture_output=True)

    batches = [jobs_list[i:i + MAKE_BATCH] for i in range(0, len(jobs_list), MAKE_BATCH)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(make, batches))
    # one in a hundred cut short
    for _, out in jobs_list[::100]:
        data = out.read_bytes()
        out.write_bytes(data[:len(data) // 3])
    return inputs, vocabulary


def browser_figures(site, words):
    sys.path.insert(0, str(ROOT / "tests" / "browser"))
    from browser import chromium
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    out = {}
    with chromium() as driver:
        t0 = time.monotonic()
        driver.get((site / "index.html").as_uri())
        while not driver.execute_script("return document.querySelectorAll('#docs tbody tr').length"):
            time.sleep(0.01)
        out["index opens, first rows drawn"] = f"{(time.monotonic() - t0) * 1000:.0f} ms"
        box = driver.find_element(By.ID, "q")
        status = driver.find_element(By.ID, "search-status")
        t0 = time.monotonic()
        box.send_keys(words[0], Keys.ENTER)
        while not status.get_attribute("data-ms"):
            time.sleep(0.01)
        out["first search, the index loaded with it"] = f"{(time.monotonic() - t0) * 1000:.0f} ms"
        times = []
        for w in words[1:]:
            box.clear()
            box.send_keys(w, Keys.ENTER)
            while w not in status.text:
                time.sleep(0.01)
            times.append(float(status.get_attribute("data-ms")))
        out[f"one-word search once loaded ({len(times)} words)"] = (
            f"median {sorted(times)[len(times) // 2]:.1f} ms, worst {max(times):.1f} ms")
        out["filter box (one word), rows redrawn"] = "%.0f ms" % driver.execute_script("""
            const t = performance.now(), f = document.getElementById('filter');
            f.value = 'carol';
            f.dispatchEvent(new Event('input'));
            return performance.now() - t;""")
        out["sort by title, rows redrawn"] = "%.0f ms" % driver.execute_script("""
            const t = performance.now();
            document.querySelector('#docs button[data-col="3"]').click();
            return performance.now() - t;""")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--docs", type=int, default=10000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--keep", help="make the collection and the site here and keep them")
    ap.add_argument("--no-browser", action="store_true")
    ap.add_argument("--thumbnails", choices=["svg", "png"], default="svg")
    ap.add_argument("--pdf", action="store_true")
    ap.add_argument("--reuse", action="store_true")
    args = ap.parse_args()
    sddconv = Path(args.build) / "sddconv"
    sddmake = Path(args.build) / "sddmake"
    if not sddconv.exists() or not sddmake.exists():
        sys.exit(f"no {sddconv} or {sddmake}; build first")
    where = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="sdd-bench-html-"))
    where.mkdir(parents=True, exist_ok=True)
    try:
        t0 = time.monotonic()
        if args.reuse and args.keep and (where / "in").is_dir():
            inputs = where / "in"
            rng = random.Random(14)  # the words make_collection drew
            vocabulary = sorted({word(rng) for _ in range(VOCABULARY)})
        else:
            inputs, vocabulary = make_collection(sddmake, where, args.docs, args.jobs)
        made = time.monotonic() - t0
        site = where / "site"
        shutil.rmtree(site, ignore_errors=True)
        extra = ["--thumbnails", args.thumbnails] + (["--pdf"] if args.pdf else [])
        t0 = time.monotonic()
        proc = subprocess.run([sddconv, "html", "-q", "-r", "--jobs", str(args.jobs), *extra,
                               inputs, "-o", site], capture_output=True)
        built = time.monotonic() - t0
        failed = proc.stderr.decode(errors="replace").count("\n")
        size = sum(f.stat().st_size for f in site.rglob("*") if f.is_file())
        print(f"documents: {args.docs} ({failed} damaged), made in {made:.1f} s; "
              f"cores: {os.cpu_count()}, --jobs {args.jobs} {' '.join(extra)}")
        print(f"site built in {built:.2f} s ({args.docs / built:.0f} documents/s), "
              f"exit {proc.returncode}")
        print(f"site: {size / 1e6:.0f} MB; data/search.js "
              f"{(site / 'data' / 'search.js').stat().st_size / 1e6:.1f} MB, data/catalog.js "
              f"{(site / 'data' / 'catalog.js').stat().st_size / 1e6:.1f} MB")
        if not args.no_browser:
            rng = random.Random(3)
            for k, v in browser_figures(site, [rng.choice(vocabulary) for _ in range(9)]).items():
                print(f"{k}: {v}")
    finally:
        if not args.keep:
            shutil.rmtree(where, ignore_errors=True)


if __name__ == "__main__":
    main()
