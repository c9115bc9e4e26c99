#!/usr/bin/env python3
"""The slide show's figures, on a private 1920 x 1080 Xvfb.

    bench/picture_bench.py [build folder]      (scripts/bench runs it)

1. Time from a slide tick to the new picture on the screen, for a 1920 x 1080 24-bit BMP and a
   metafile of 10,000 records (target: under 50 ms each).
2. CPU while one picture stands, over 10 s of a real run (target: under 0.5 % of a core).
3. Peak memory of that run.
4. A key pressed while the picture draws: the time to the end of the run (the show's window
   gone), for the 1,000,000-record metafile mid-draw, and for the other two (target: under
   150 ms each).
5. The metafile player alone: 10,000 records of the mixed kind (target: under 30 ms) and the cost
   of one record against its cost before the player drew with QPainter's own primitives (target:
   half of it or less).
"""

import os
import subprocess
import sys
import tempfile
import threading
import shutil
import json
import statistics
import time

sys.path.insert(0, os.path.dirname(__file__))
from animation_bench import cpu_seconds, peak_memory_kb, start_xvfb  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SSNUVOK_BUILD_DIR", "build"))
PROGRAM = os.path.join(BUILD, "startup", "ssnuvok")
PRESENT = os.path.join(BUILD, "bench", "picture_present")
PICTURES = os.path.join(BUILD, "bench", "make_bench_pictures")
WMF_BENCH = os.path.join(BUILD, "bench", "wmf_bench")
STAND_SECONDS = 10
KEY_RUNS = 9
# One record of the mixed kind cost this before the player drew with QPainter's primitives and
# kept its fonts, pens and laid-out texts (median of 29 runs of this benchmark in turns with the
# player of now, on the CI machine's kind).
PER_RECORD_BEFORE_NS = 1100


def write_settings(prefix, picture):
    windows = os.path.join(prefix, "drive_c", "windows")
    os.makedirs(windows, exist_ok=True)
    values = {
        "Animtype": "Bitmap", "GFileDir": "C:\\MEDIA", "GFile": picture + " ", "ShowAll": "False",
        "Playspeed": "30", "UseOverlay": "True", "MultiOverlay": "False", "OverlayText": "ssnuvok",
        "OverlayFont": "Arial", "OverlayColor": "65535", "OverlayTextSize": "24",
        "CenterText": "True", "UseSound": "False", "PwdEnabled": "0", "SoundPath": "C:\\MEDIA",
    }
    with open(os.path.join(windows, "kelvo.ini"), "w", newline="\r\n") as f:
        f.write("[ssnuvok]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
    with open(os.path.join(windows, "NUVOKTXT.OVR"), "w", newline="\r\n") as f:
        f.write("\n" * 1004)


class Run:
    """The program on a slide show, its log read as it comes, each line with its time."""

    def __init__(self, env):
        env = dict(env, QT_LOGGING_RULES="ssnuvok.*=true")
        self.process = subprocess.Popen([PROGRAM, "/s"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            with self.changed:
                self.lines.append((time.monotonic(), line))
                self.changed.notify_all()

    def wait_for(self, text, seconds=20):
        deadline = time.monotonic() + seconds
        with self.changed:
            while True:
                for at, line in self.lines:
                    if text in line:
                        return at
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    return None
                self.changed.wait(left)

    def end(self):
        self.process.kill()
        self.process.wait()


def key_to_end(env, prefix, picture):
    """Milliseconds from a key to the show's window gone, and whether the picture was still
    drawing when the key came."""
    write_settings(prefix, picture)
    run = Run(env)
    try:
        if run.wait_for('"form":"frmShow"') is None or run.wait_for('"event":"open"') is None:
            sys.exit(f"picture_bench: the show of {picture} did not start")
        time.sleep(0.3)  # the window mapped and holding the keys
        drawing = run.wait_for('"event":"shown"', 0) is None
        start = time.monotonic()
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        gone = run.wait_for('"event":"unload","form":"frmShow"', 20)
        if gone is None:
            sys.exit(f"picture_bench: a key did not end the show of {picture}")
        return (gone - start) * 1000, drawing
    finally:
        run.end()


def main():
    work = tempfile.mkdtemp(prefix="ssnuvok-bench-")
    xvfb, display = start_xvfb("1920x1080x24")
    try:
        prefix = os.path.join(work, "prefix")
        media = os.path.join(prefix, "drive_c", "media")
        subprocess.run([PICTURES, media], check=True)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SSNUVOK_PREFIX=prefix)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_LOGGING_RULES", None)
        print(f"ssnuvok slide show benchmark ({os.cpu_count()} processors, Xvfb 1920 x 1080)")
        out = subprocess.run([PRESENT, prefix, "15", "C:\\MEDIA\\SLIDE.BMP", "C:\\MEDIA\\SLIDE.WMF"],
                             env=env, capture_output=True, text=True, check=True).stdout
        print("\n1. Slide tick to the new picture on the screen, 15 runs (target: under 50 ms)")
        for line in out.splitlines():
            name, best, median = line.split()
            what = "1920 x 1080 24-bit BMP" if name.endswith("BMP") else "WMF of 10,000 records"
            print(f"   {what}: best {float(best):.1f} ms, median {float(median):.1f} ms")

        print(f"\n2. CPU while one picture stands, {STAND_SECONDS} s (target: under 0.5 % of a core)"
              "\n3. Peak memory (VmHWM)")
        for picture in ("slide.bmp", "slide.wmf"):
            write_settings(prefix, picture)
            run = subprocess.Popen([PROGRAM, "/s"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            time.sleep(1.5)  # past start-up and the first picture
            before = cpu_seconds(run.pid)
            time.sleep(STAND_SECONDS)
            used = cpu_seconds(run.pid) - before
            peak = peak_memory_kb(run.pid)
            run.kill()
            run.wait()
            print(f"   {picture}: {used / STAND_SECONDS * 100:.2f} % of a core, "
                  f"peak memory {peak / 1024:.1f} MB")

        print(f"\n4. A key while the picture draws, to the end of the run, median of {KEY_RUNS} "
              "(target: under 150 ms)")
        for picture, what in (("large.wmf", "WMF of 1,000,000 records"),
                              ("slide.wmf", "WMF of 10,000 records"),
                              ("slide.bmp", "1920 x 1080 24-bit BMP")):
            results = [key_to_end(env, prefix, picture) for _ in range(KEY_RUNS)]
            times = [ms for ms, _ in results]
            drawing = sum(1 for _, d in results if d)
            print(f"   {what}: median {statistics.median(times):.1f} ms, worst {max(times):.1f} ms"
                  f" (still drawing at the key in {drawing} of {KEY_RUNS})")

        if os.path.exists(WMF_BENCH):
            out = subprocess.run([WMF_BENCH, "--benchmark_format=json", "--benchmark_repetitions=9",
                                  "--benchmark_report_aggregates_only=true"],
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                 capture_output=True, text=True, check=True).stdout
            medians = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
            print("\n5. The metafile player, 640 x 480, median of 9")
            for b in medians:
                records = b["records"]
                per_record_ns = b["real_time"] * 1e6 / records if b["time_unit"] == "ms" else 0
                target = " (target: under 30 ms)" if records < 20000 else ""
                print(f"   {records:,.0f} records: {b['real_time']:.1f} ms{target}; one record "
                      f"{per_record_ns:.0f} ns against {PER_RECORD_BEFORE_NS} ns before "
                      f"({per_record_ns / PER_RECORD_BEFORE_NS:.2f} x; target: at most 0.5 x)")
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
