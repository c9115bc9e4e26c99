#!/usr/bin/env python3
"""The AVI player's figures, each measured side by side with ffplay in one run.

    bench/video_bench.py [build folder]      (scripts/bench runs it)

On a private 1920 x 1080 Xvfb, with a private PulseAudio server (a null sink) when one can be
started, files at 25 pictures a second with a PCM sound track, a tone whose pitch rises with
its time: two 640 x 480 files (Microsoft Video 1 and MPEG-4) played by frmRunAvi at zoom 200
(1280 x 960, centred), and a 640 x 360 MPEG-4 file at zoom 295 (1888 x 1062, as near the whole
screen as a zoom may come); ffplay plays each in a window of the same size and place:

1. CPU seconds per played second, the player's own plus the X server's.
2. Frame pacing, from the ssnuvok.frames log: median and 99th percentile of
   |interval between pictures - 40 ms|, against how far a plain sleep of 40 ms misses in a
   thread of the benchmark at the same time.
3. Audio-video offset, from the same log: each picture's time in the file against the sound
   heard at that moment ("audio"), with the sound server and with the silent timed sink.
4. Time from process start to the first picture on the screen; peak memory.
5. The sound track as heard, from a recording of the null sink's monitor, its pitch read back:
   how far into the track it is first heard, and the largest jump of the heard position against
   the recording's clock over the first 5 s, against ffplay's.

Needs ffmpeg, ffplay and Xvfb (scripts/install-deps); pulseaudio and parec for the sound server.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import heard_tone  # noqa: E402  (the tone and its reading, shared with the end-to-end test)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from animation_bench import start_xvfb  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SSNUVOK_BUILD_DIR", "build"))
PROGRAM = os.path.join(BUILD, "startup", "ssnuvok")
SECONDS = 20  # of each file: no restart falls into the measured stretch
PLAY_SECONDS = 10
RATE = 25
FRAME_MS = 1000 / RATE
TICKS = os.sysconf("SC_CLK_TCK")
# name, what, size, zoom, where the picture lies on the screen, encoder options
FILES = (("msvideo1.avi", "Microsoft Video 1, 1280 x 960", (640, 480), 200, (1280, 960, 320, 60),
          ["-c:v", "msvideo1"]),
         ("mpeg4.avi", "MPEG-4 part 2, 1280 x 960", (640, 480), 200, (1280, 960, 320, 60),
          ["-c:v", "mpeg4", "-q:v", "3"]),
         ("wide.avi", "MPEG-4 part 2, full screen 1888 x 1062", (640, 360), 295, (1888, 1062, 16, 9),
          ["-c:v", "mpeg4", "-q:v", "3"]))
HEARD_SECONDS = 5


def start_pulse(work):
    """A private sound server with a null sink, or None."""
    if not shutil.which("pulseaudio"):
        return None, None
    runtime = os.path.join(work, "pulse")
    os.makedirs(runtime)
    socket = os.path.join(runtime, "native")
    env = dict(os.environ, PULSE_RUNTIME_PATH=runtime, HOME=runtime)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "-L", "module-null-sink", "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(socket):
        time.sleep(0.05)
    if not os.path.exists(socket):
        server.kill()
        return None, None
    return server, "unix:" + socket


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


def sample_cpu(process, xvfb, seconds):
    """CPU seconds per second of the process and of the X server, past start-up."""
    time.sleep(1.5)
    before = cpu_seconds(process.pid), cpu_seconds(xvfb.pid)
    time.sleep(seconds)
    after = cpu_seconds(process.pid), cpu_seconds(xvfb.pid)
    return (after[0] - before[0]) / seconds, (after[1] - before[1]) / seconds


def make_media(media):
    os.makedirs(media)
    for name, _, (w, h), _, _, options in FILES:
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", f"testsrc2=s={w}x{h}:r={RATE}:d={SECONDS}",
                        "-f", "lavfi", "-i", f"{heard_tone.FFMPEG_SOURCE}:d={SECONDS}",
                        *options, "-c:a", "pcm_s16le", "-ac", "2", os.path.join(media, name)],
                       check=True)


class Recording:
    """The null sink's monitor recorded while a player plays, read back as heard_tone does."""

    def __init__(self, env, work, name):
        self.path = os.path.join(work, name)
        self.process = subprocess.Popen(
            ["parec", "-d", "null.monitor", "--rate=44100", "--channels=1", "--format=s16le", "--raw",
             "--latency-msec=20", self.path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def heard(self):
        self.process.terminate()
        self.process.wait()
        return heard_tone.heard(self.path, HEARD_SECONDS)


class SameMomentSleep:
    """How far a plain sleep of one picture's time misses, in a thread, while a player plays."""

    def __init__(self, seconds):
        self.misses = []
        self.thread = threading.Thread(target=self.run, args=(seconds,))
        self.thread.start()

    def run(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            before = time.monotonic()
            time.sleep(FRAME_MS / 1000)
            self.misses.append(abs((time.monotonic() - before) * 1000 - FRAME_MS))

    def result(self):
        self.thread.join()
        return self.misses


def write_settings(prefix, video_file, zoom):
    windows = os.path.join(prefix, "drive_c", "windows")
    os.makedirs(windows, exist_ok=True)
    values = {
        "Animtype": "VidForWin", "Videodir": "C:\\MEDIA", "Vdofile": video_file + " ",
        "ScaleAvi": "-1", "ScaleAviAmt": str(zoom), "Playspeed": "20", "PwdEnabled": "0",
        "UseSound": "False", "SoundPath": "C:\\MEDIA",
    }
    with open(os.path.join(windows, "kelvo.ini"), "w", newline="\r\n") as f:
        f.write("[ssnuvok]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
    with open(os.path.join(windows, "NUVOKTXT.OVR"), "w", newline="\r\n") as f:
        f.write("\n" * 1004)


def frames_of(log_path):
    shown = []
    with open(log_path) as log:
        for line in log:
            if line.startswith("ssnuvok.frames:"):
                shown.append(json.loads(line.split(":", 1)[1]))
    return shown


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def play_ours(env, xvfb, work, seconds, sleeper=None):
    log_path = os.path.join(work, "frames.log")
    with open(log_path, "w") as log:
        run = subprocess.Popen([PROGRAM, "/s"], env=dict(env, QT_LOGGING_RULES="ssnuvok.frames=true"),
                               stderr=log, stdout=subprocess.DEVNULL)
        if sleeper is not None:
            sleeper.append(SameMomentSleep(seconds + 1.5))
        cpu = sample_cpu(run, xvfb, seconds)
        peak = peak_memory_kb(run.pid)
        run.kill()
        run.wait()
    return cpu, peak, frames_of(log_path)


def heard_text(result):
    if result is None:
        return "not heard for 5 s"
    start, jump = result
    return f"{jump * 1000:.1f} ms (first heard {start * 1000:.0f} ms into the track)"


def offsets(shown, past):
    """|picture's time - sound heard| in ms, past the first seconds."""
    start = shown[0]["t"] + past
    return [abs(f["frame"] / RATE - f["audio"]) * 1000 for f in shown if f["t"] >= start and "audio" in f]


def sound_late(shown):
    """Seconds from the first picture until picture and sound first came within 20 ms."""
    for f in shown:
        if "audio" in f and abs(f["frame"] / RATE - f["audio"]) < 0.020:
            return f["t"] - shown[0]["t"]
    return float("nan")


def main():
    for tool in ("Xvfb", "ffmpeg", "ffplay"):
        if not shutil.which(tool):
            sys.exit(f"video_bench: {tool} is missing (scripts/install-deps)")
    work = tempfile.mkdtemp(prefix="ssnuvok-video-bench-")
    xvfb, display = start_xvfb("1920x1080x24")
    pulse, server = start_pulse(work)
    try:
        prefix = os.path.join(work, "prefix")
        media = os.path.join(prefix, "drive_c", "media")
        make_media(media)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SSNUVOK_PREFIX=prefix)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_LOGGING_RULES", None)
        silent_env = dict(env)
        silent_env.pop("PULSE_SERVER", None)
        if server:
            env["PULSE_SERVER"] = server
        print(f"ssnuvok video benchmark ({os.cpu_count()} processors, Xvfb 1920 x 1080, "
              f"{'a PulseAudio null sink' if server else 'no sound server: the silent timed sink'})")
        print(f"{RATE} pictures a second with 44.1 kHz stereo PCM, a tone rising with its time")

        for name, what, _, zoom, (w, h, x, y), _ in FILES:
            write_settings(prefix, name, zoom)
            recording = Recording(env, work, "ours.raw") if server else None
            sleeper = []
            (ours, ours_x), peak_kb, shown = play_ours(env, xvfb, work, PLAY_SECONDS, sleeper)
            misses = sleeper[0].result()
            ours_heard = recording.heard() if recording else None
            recording = Recording(env, work, "ffplay.raw") if server else None
            ffplay = subprocess.Popen(
                ["ffplay", "-x", str(w), "-y", str(h), "-left", str(x), "-top", str(y), "-noborder",
                 "-loop", "0", "-loglevel", "quiet", os.path.join(media, name)],
                env=dict(env, SDL_AUDIODRIVER="pulseaudio" if server else "dummy"),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            theirs, theirs_x = sample_cpu(ffplay, xvfb, PLAY_SECONDS)
            ffplay.kill()
            ffplay.wait()
            theirs_heard = recording.heard() if recording else None

            print(f"\n{what}")
            total, total_theirs = ours + ours_x, theirs + theirs_x
            print(f"  1. CPU s per s (target: at most 0.5 of ffplay's): ssnuvok {ours:.3f} + X {ours_x:.3f} "
                  f"= {total:.3f}; ffplay {theirs:.3f} + X {theirs_x:.3f} = {total_theirs:.3f}: "
                  f"ratio {total / total_theirs:.2f}")

            # Past the first seconds, when the pictures keep to a sound that has started.
            times = [f["t"] for f in shown if f["t"] >= shown[0]["t"] + 3.0]
            errors = [abs((b - a) * 1000 - FRAME_MS) for a, b in zip(times, times[1:])]
            p99, sleep_p99 = percentile(errors, 0.99), percentile(misses, 0.99)
            print(f"  2. pacing over {len(errors)} intervals (target: p99 within 1 ms of a same-moment sleep's): "
                  f"|interval - 40 ms| median {statistics.median(errors):.3f} ms, p99 {p99:.3f} ms, "
                  f"worst {max(errors):.3f} ms; a sleep of 40 ms at the same time misses by median "
                  f"{statistics.median(misses):.3f} ms, p99 {sleep_p99:.3f} ms: p99 {p99 - sleep_p99:+.3f} ms")

            # A null sink takes a new stream a second or more late: the pictures wait for it, and
            # the offset counts from 3 s on.
            apart = offsets(shown, 3.0)
            line = "  3. audio-video offset past 3 s (target: within 20 ms): "
            if apart:
                line += (f"with {'the sound server' if server else 'the silent sink'}: median {statistics.median(apart):.1f} ms, "
                         f"p95 {percentile(apart, 0.95):.1f} ms, p99 {percentile(apart, 0.99):.1f} ms "
                         f"(in step after {sound_late(shown):.2f} s)")
            if server:
                _, _, quiet = play_ours(silent_env, xvfb, work, 4)
                apart = offsets(quiet, 1.0)
                if apart:
                    line += (f"; with the silent sink past 1 s: median {statistics.median(apart):.1f} ms, "
                             f"p99 {percentile(apart, 0.99):.1f} ms (in step after {sound_late(quiet):.2f} s)")
            print(line)

            firsts = []
            for _ in range(7):
                started = time.monotonic()  # the same clock as the log's "t"
                run = subprocess.Popen([PROGRAM, "/s"], env=dict(env, QT_LOGGING_RULES="ssnuvok.frames=true"),
                                       stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
                for log_line in run.stderr:
                    if log_line.startswith("ssnuvok.frames:"):
                        firsts.append((json.loads(log_line.split(":", 1)[1])["t"] - started) * 1000)
                        break
                run.kill()
                run.wait()
            print(f"  4. process start to the first picture, 7 runs (target: under 150 ms): "
                  f"median {statistics.median(firsts):.1f} ms, worst {max(firsts):.1f} ms; "
                  f"peak memory (VmHWM) {peak_kb / 1024:.1f} MB")
            if server:
                print(f"  5. the track as heard, largest jump of the heard position against the wall clock over the "
                      f"first {HEARD_SECONDS} s (target: under 40 ms): ssnuvok {heard_text(ours_heard)}; "
                      f"ffplay {heard_text(theirs_heard)}")
    finally:
        if pulse:
            pulse.kill()
            pulse.wait()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
