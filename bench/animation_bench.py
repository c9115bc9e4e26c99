#!/usr/bin/env python3
"""The animation player's figures, each measured side by side with FFmpeg's own tools in one run.

    bench/animation_bench.py [build folder]      (scripts/bench runs it)

1. Throughput: every frame of a 320 x 200 FLI and a 640 x 480 FLC decoded and drawn on a real
   window, unpaced, against `ffmpeg -f null` decoding the same file (the limit).
2. CPU seconds per second of playback at 30 frames a second, full screen on a 1920 x 1080
   screen, against `ffplay -fs` playing the same file.
3. Frame pacing at 30 frames a second, full screen (a 320 x 200 FLC in its 1440 x 1080 box) and
   a 1280 x 960 FLC at its own size, from the ssnuvok.frames log: median and 99th percentile of
   |interval between frames - frame delay|, against how far a plain sleep of one frame's time
   misses in a thread of the benchmark at the same time; the CPU of each playback.
4. Time from process start to the first frame on the screen; peak memory.

It starts its own Xvfb. Needs ffmpeg, ffplay and Xvfb (scripts/install-deps).
"""

import json
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SSNUVOK_BUILD_DIR", "build"))
PROGRAM = os.path.join(BUILD, "startup", "ssnuvok")
PRESENT = os.path.join(BUILD, "bench", "animation_present")
MEDIA = os.path.join(BUILD, "bench", "make_bench_media")
FRAMES = 300  # in each file
PASSES = 10  # decoded and drawn in a row, so that start-up does not count
PLAY_SECONDS = 10
FRAME_DELAY_MS = 33  # Playspeed 30: 1000 / 30, truncated
TICKS = os.sysconf("SC_CLK_TCK")


def start_xvfb(geometry):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-screen", "0", geometry],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 10)
    if not ready:
        sys.exit(f"{os.path.basename(sys.argv[0])}: Xvfb did not start")
    number = os.read(read_end, 32).decode().strip()
    os.close(read_end)
    return xvfb, ":" + number


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def write_settings(prefix, video_file, full_screen):
    windows = os.path.join(prefix, "drive_c", "windows")
    os.makedirs(windows, exist_ok=True)
    values = {
        "Animtype": "Autodesk", "Videodir": "C:\\MEDIA", "Vdofile": video_file + " ",
        "PlayAllFli": "0", "LoopEachFli": "1", "Playspeed": "30", "FadeFli": "False",
        "FliFadeSpeed": "250", "FullScreen": "-1" if full_screen else "0", "PwdEnabled": "0",
        "UseSound": "False", "SoundPath": "C:\\MEDIA",
    }
    with open(os.path.join(windows, "kelvo.ini"), "w", newline="\r\n") as f:
        f.write("[ssnuvok]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
    with open(os.path.join(windows, "NUVOKTXT.OVR"), "w", newline="\r\n") as f:
        f.write("\n" * 1004)


def unpaced(env, prefix, name, stage):
    seconds = []
    for _ in range(5):
        run = subprocess.run([PRESENT, prefix, "C:\\MEDIA\\" + name, str(FRAMES * PASSES), stage],
                             env=env, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"animation_bench: animation_present {name} {stage} ended with {run.returncode}: {run.stderr}")
        seconds.append(float(run.stdout))
    return min(seconds)


def throughput(env, prefix, name):
    ours = {stage: unpaced(env, prefix, name, stage) for stage in ("decode", "convert", "display")}
    limits = []
    for _ in range(5):
        out = subprocess.run(["ffmpeg", "-nostdin", "-benchmark", "-stream_loop", str(PASSES - 1), "-i",
                              os.path.join(prefix, "drive_c", "media", name),
                              "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
        limits.append(float(re.search(r"rtime=([0-9.]+)s", out).group(1)))
    return ours, min(limits)


def sample_cpu(process, seconds):
    time.sleep(1.0)  # past start-up
    before = cpu_seconds(process.pid)
    time.sleep(seconds)
    used = cpu_seconds(process.pid) - before
    return used / seconds


class SameMomentSleep:
    """How far a plain sleep of one frame's time misses, in a thread, while a player plays."""

    def __init__(self, seconds):
        self.misses = []
        self.thread = threading.Thread(target=self.run, args=(seconds,))
        self.thread.start()

    def run(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            before = time.monotonic()
            time.sleep(FRAME_DELAY_MS / 1000)
            self.misses.append(abs((time.monotonic() - before) * 1000 - FRAME_DELAY_MS))

    def result(self):
        self.thread.join()
        return sorted(self.misses)


def play(env, work, prefix, name, full_screen):
    """Plays a file for PLAY_SECONDS: CPU per second, peak memory, the frames' times, and the
    misses of a sleep at the same time."""
    write_settings(prefix, name, full_screen)
    log_path = os.path.join(work, "frames.log")
    with open(log_path, "w") as log:
        run = subprocess.Popen([PROGRAM, "/s"], env=dict(env, QT_LOGGING_RULES="ssnuvok.frames=true"),
                               stderr=log, stdout=subprocess.DEVNULL)
        sleeper = SameMomentSleep(PLAY_SECONDS + 1.0)
        cpu = sample_cpu(run, PLAY_SECONDS)
        peak_kb = peak_memory_kb(run.pid)
        run.kill()
        run.wait()
    times = []
    with open(log_path) as log:
        for line in log:
            if "ssnuvok.frames:" in line:
                times.append(json.loads(line.split(":", 1)[1])["t"])
    return cpu, peak_kb, times, sleeper.result()


def p99(values):
    return values[min(len(values) - 1, int(len(values) * 0.99))]


def main():
    for tool in ("Xvfb", "ffmpeg", "ffplay"):
        if not shutil.which(tool):
            sys.exit(f"animation_bench: {tool} is missing (scripts/install-deps)")
    work = tempfile.mkdtemp(prefix="ssnuvok-bench-")
    xvfb, display = start_xvfb("1920x1080x24")
    try:
        prefix = os.path.join(work, "prefix")
        media = os.path.join(prefix, "drive_c", "media")
        subprocess.run([MEDIA, media], check=True)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SSNUVOK_PREFIX=prefix)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_LOGGING_RULES", None)

        print(f"ssnuvok animation benchmark ({os.cpu_count()} processors, Xvfb 1920 x 1080)")
        print("\n1. Decode and draw, unpaced, best of 5, against ffmpeg -f null (target: at most 1.25)")
        for name, what in (("bench320.fli", "320 x 200 FLI"), ("bench640.flc", "640 x 480 FLC")):
            ours, limit = throughput(env, prefix, name)
            n = FRAMES * PASSES
            shown = ours["display"]
            print(f"   {what}, {n} frames: ssnuvok {shown * 1000:7.1f} ms ({n / shown:6.0f} fps), "
                  f"ffmpeg {limit * 1000:6.1f} ms ({n / limit:6.0f} fps): ratio {shown / limit:.2f}")
            print(f"      of which: decoding {ours['decode'] * 1000:.1f} ms, turning into pixels "
                  f"{(ours['convert'] - ours['decode']) * 1000:.1f} ms, "
                  f"drawing on the X server {(shown - ours['convert']) * 1000:.1f} ms")

        # Playback at 30 frames a second, full screen.
        ours_cpu, peak_kb, full_times, full_misses = play(env, work, prefix, "bench30.flc", True)
        ffplay = subprocess.Popen(["ffplay", "-fs", "-an", "-loop", "0", "-loglevel", "quiet",
                                   os.path.join(media, "bench30.flc")], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs_cpu = sample_cpu(ffplay, PLAY_SECONDS)
        ffplay.kill()
        ffplay.wait()
        print("\n2. CPU seconds per second of playback, 320 x 200 at 30 fps, full screen (target: at most 0.5)")
        print(f"   ssnuvok {ours_cpu:.3f}, ffplay -fs {theirs_cpu:.3f}: ratio {ours_cpu / theirs_cpu:.2f}")

        print(f"\n3. Frame pacing at {FRAME_DELAY_MS} ms a frame (target: p99 within 1 ms of a same-moment sleep's)")
        big_cpu, _, big_times, big_misses = play(env, work, prefix, "bench1280.flc", False)
        for what, times, misses, cpu in (("full screen, 1440 x 1080 in 1920 x 1080", full_times, full_misses, ours_cpu),
                                         ("1280 x 960 at its own size", big_times, big_misses, big_cpu)):
            start = times[0] + 1.0
            steady = [t for t in times if t >= start]
            errors = sorted(abs((b - a) * 1000 - FRAME_DELAY_MS) for a, b in zip(steady, steady[1:]))
            drift = (steady[-1] - steady[0]) * 1000 - FRAME_DELAY_MS * (len(steady) - 1)
            print(f"   {what}, {len(errors)} intervals: |interval - delay| median {statistics.median(errors):.3f} ms, "
                  f"p99 {p99(errors):.3f} ms, worst {errors[-1]:.3f} ms; a sleep of {FRAME_DELAY_MS} ms at the same "
                  f"time misses by median {statistics.median(misses):.3f} ms, p99 {p99(misses):.3f} ms: "
                  f"p99 {p99(errors) - p99(misses):+.3f} ms; drift over {(steady[-1] - steady[0]):.1f} s "
                  f"{drift:+.3f} ms; CPU {cpu:.3f} s per s")

        write_settings(prefix, "bench30.flc", full_screen=True)
        firsts = []
        for _ in range(7):
            started = time.monotonic()  # the same clock as the log's "t"
            run = subprocess.Popen([PROGRAM, "/s"], env=dict(env, QT_LOGGING_RULES="ssnuvok.frames=true"),
                                   stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
            for line in run.stderr:
                if "ssnuvok.frames:" in line:
                    firsts.append((json.loads(line.split(":", 1)[1])["t"] - started) * 1000)
                    break
            run.kill()
            run.wait()
        print("\n4. Process start to the first frame on the screen, 7 runs (target: under 150 ms)")
        print(f"   median {statistics.median(firsts):.1f} ms, worst {max(firsts):.1f} ms")
        print(f"   peak memory (VmHWM) while playing full screen: {peak_kb / 1024:.1f} MB")
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
