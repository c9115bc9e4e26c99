#!/usr/bin/env python3
"""What the guard of a protected run costs, measured on the same demo in one run.

    bench/guard_bench.py [build folder]      (scripts/bench runs it)

1. Time from starting `ssnuvok /s` to its first picture on the screen (the first ssnuvok.frames
   line, on the same steady clock), unprotected and protected, 10 runs of each taken in turns:
   the medians and their difference.
2. The guard's resident memory (VmRSS) while its run plays.

It starts its own Xvfb. Needs Xvfb (scripts/install-deps).
"""

import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from animation_bench import start_xvfb  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SSNUVOK_BUILD_DIR", "build"))
PROGRAM = os.path.join(BUILD, "startup", "ssnuvok")
MAKE_DEMO = os.path.join(BUILD, "demo", "ssnuvok_make_demo")
RUNS = 10
DIFFERENCE_TARGET_MS = 60
MEMORY_TARGET_MB = 15
GUARD_NAME = "ssnuvok-guard"


def lay_out(prefix, password):
    options = ["--password-stdin"] if password else []
    subprocess.run([MAKE_DEMO, prefix] + options, input=(password or "") + "\n", text=True,
                   stdout=subprocess.DEVNULL, check=True)


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def end(run):
    """Ends a run as a user's SIGTERM does, and everything it started if that does not do."""
    run.send_signal(signal.SIGTERM)
    try:
        run.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        sys.exit("guard_bench: SIGTERM did not end the run")


def first_picture(env, prefix):
    """Starts a run: the milliseconds to its first picture, and the process that was started
    (the guard, when the run is protected) with its executable's name and resident memory."""
    started = time.monotonic()  # the same clock as the log's "t"
    run = subprocess.Popen([PROGRAM, "/s"], env=dict(env, SSNUVOK_PREFIX=prefix),
                           stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                           start_new_session=True)
    ms = None
    for line in run.stderr:
        if line.startswith("ssnuvok.frames:"):
            ms = (json.loads(line.split(":", 1)[1])["t"] - started) * 1000
            break
    if ms is None:
        sys.exit(f"guard_bench: the run ended with {run.wait()} before its first picture")
    try:
        name = os.path.basename(os.readlink(f"/proc/{run.pid}/exe"))
    except OSError:
        name = ""
    # The guard's memory once its run plays: the most of a few looks over half a second.
    kb = 0
    for _ in range(5):
        time.sleep(0.1)
        kb = max(kb, resident_kb(run.pid))
    # The rest of the log goes nowhere, so that a full pipe never stops the run.
    drain = subprocess.Popen(["cat"], stdin=run.stderr, stdout=subprocess.DEVNULL)
    end(run)
    try:
        drain.wait(timeout=10)
    except subprocess.TimeoutExpired:
        drain.kill()
        drain.wait()
        sys.exit("guard_bench: a process of the run outlived it")
    return ms, name, kb


def main():
    if not shutil.which("Xvfb"):
        sys.exit("guard_bench: Xvfb is missing (scripts/install-deps)")
    work = tempfile.mkdtemp(prefix="ssnuvok-bench-")
    xvfb, display = start_xvfb("1920x1080x24")
    try:
        plain = os.path.join(work, "plain")
        protected = os.path.join(work, "protected")
        lay_out(plain, None)
        lay_out(protected, "Secret1")
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="ssnuvok.frames=true")
        env.pop("WAYLAND_DISPLAY", None)

        first_picture(env, plain)  # the files and libraries in the page cache for both
        unprotected_ms, protected_ms, guard_kb, names = [], [], [], set()
        for _ in range(RUNS):
            unprotected_ms.append(first_picture(env, plain)[0])
            ms, name, kb = first_picture(env, protected)
            protected_ms.append(ms)
            guard_kb.append(kb)
            names.add(name)

        print(f"ssnuvok guard benchmark ({len(os.sched_getaffinity(0))} processors, Xvfb 1920 x 1080, the demo)")
        if names != {GUARD_NAME}:
            print(f"   note: the protected run started as {', '.join(sorted(names))}, not as {GUARD_NAME}")
        unprotected, guarded = statistics.median(unprotected_ms), statistics.median(protected_ms)
        print(f"\n1. Start of `ssnuvok /s` to the first picture on the screen, median of {RUNS} "
              f"(target: protected at most {DIFFERENCE_TARGET_MS} ms later)")
        print(f"   unprotected {unprotected:.1f} ms (worst {max(unprotected_ms):.1f}), "
              f"protected {guarded:.1f} ms (worst {max(protected_ms):.1f}): "
              f"difference {guarded - unprotected:+.1f} ms")
        print(f"\n2. The guard's resident memory (VmRSS) while its run plays (target: under {MEMORY_TARGET_MB} MB)")
        print(f"   median {statistics.median(guard_kb) / 1024:.1f} MB, most {max(guard_kb) / 1024:.1f} MB")
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
