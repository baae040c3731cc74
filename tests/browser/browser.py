# SPDX-License-Identifier: Apache-2.0
"""Debian's Chromium, headless, driven through chromedriver: a fresh profile,
no network, and every process it started gone when it closes."""
import contextlib
import os
import shutil
import signal
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Longest a page may take to load or a script to run.
PAGE_SECONDS = 30
# Longest a browser may live: past it the watchdog ends it, whatever the
# tests are doing (ctest's own limit for the whole run is longer).
BROWSER_SECONDS = 400


def _group_alive(pgid):
    """Pids still in process group `pgid`."""
    alive = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # fields after the name: state, ppid, pgrp, ...; zombies are gone
        # already as far as the machine is concerned
        if int(fields[2]) == pgid and fields[0] != b"Z":
            alive.append(int(entry))
    return alive


def _kill_group(pgid):
    with contextlib.suppress(ProcessLookupError):
        os.killpg(pgid, signal.SIGKILL)


@contextlib.contextmanager
def chromium(width=1280, height=900, seconds=BROWSER_SECONDS):
    """Yields a driver; on leaving, ends the browser and raises if any of
    its processes outlived that. After `seconds` the browser is killed even
    if the caller is stuck."""
    profile = tempfile.mkdtemp(prefix="sdd-chromium-")
    opts = Options()
    opts.binary_location = CHROMIUM
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--disable-extensions",
                "--no-default-browser-check", "--disable-features=Translate,MediaRouter",
                # every host name resolves nowhere: nothing can leave the machine
                "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
                f"--user-data-dir={profile}", f"--window-size={width},{height}"):
        opts.add_argument(arg)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # chromedriver leads its own process group, which the browser joins:
    # killing the group ends everything, whatever happened
    service = Service(CHROMEDRIVER, popen_kw={"start_new_session": True})
    driver = None
    pgid = None
    watchdog = None
    try:
        driver = webdriver.Chrome(service=service, options=opts)
        watchdog = threading.Timer(seconds, _kill_group, (service.process.pid,))
        watchdog.daemon = True
        watchdog.start()
        driver.set_page_load_timeout(PAGE_SECONDS)
        driver.set_script_timeout(PAGE_SECONDS)
        yield driver
    finally:
        if watchdog is not None:
            watchdog.cancel()
        if driver is not None:
            with contextlib.suppress(Exception):
                driver.quit()
        process = getattr(service, "process", None)
        if process is not None:
            pgid = process.pid  # a session leader's group is its pid
        with contextlib.suppress(Exception):
            service.stop()
        if pgid is not None:
            deadline = time.monotonic() + 5
            while _group_alive(pgid) and time.monotonic() < deadline:
                time.sleep(0.1)
            with contextlib.suppress(ProcessLookupError):
                os.killpg(pgid, signal.SIGKILL)
            deadline = time.monotonic() + 5
            while _group_alive(pgid) and time.monotonic() < deadline:
                time.sleep(0.1)
        shutil.rmtree(profile, ignore_errors=True)
    left = _group_alive(pgid) if pgid is not None else []
    if left:
        raise AssertionError(f"browser processes left behind: {left}")
