#!/usr/bin/env python3
"""The slide show's figures, on a private 1920 x 1080 Xvfb.

    bench/picture_bench.py [build folder]      (scripts/bench runs it)

1. Time from a slide tick to the new picture on the screen, for a 1920 x 1080 24-bit BMP and a
   metafile of 10,000 records (target: under 50 ms each).
2. CPU while one picture stands, over 10 s of a real run (target: under 0.5 % of a core).
3. Peak memory of that run.
"""

import os
import subprocess
import sys
import tempfile
import shutil
import time

sys.path.insert(0, os.path.dirname(__file__))
from animation_bench import cpu_seconds, peak_memory_kb, start_xvfb  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SSNUVOK_BUILD_DIR", "build"))
PROGRAM = os.path.join(BUILD, "startup", "ssnuvok")
PRESENT = os.path.join(BUILD, "bench", "picture_present")
PICTURES = os.path.join(BUILD, "bench", "make_bench_pictures")
STAND_SECONDS = 10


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
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
