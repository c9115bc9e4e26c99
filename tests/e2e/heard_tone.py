#!/usr/bin/env python3
"""Reads back where a recorded sound track was heard: the track is a rising tone whose pitch
tells its time (200 Hz at the start, 400 Hz higher each second), recorded from a sound server's
monitor as 16-bit mono at 44.1 kHz. Shared by the end-to-end test and the video benchmark.

    heard_tone.py check RECORDING SECONDS MOST_JUMP_MS
        exits 0 when the track's first SECONDS were heard whole: from its start, with no jump of
        the heard position against the recording's clock larger than MOST_JUMP_MS
"""

import array
import sys

RATE = 44100
START_HZ = 200.0
RISE_HZ = 400.0  # per second of the track
# The tone for ffmpeg's aevalsrc: sin(2 pi (200 t + 200 t^2)) has the pitch 200 + 400 t.
FFMPEG_SOURCE = f"aevalsrc=0.5*sin(2*PI*({START_HZ:g}*t+{RISE_HZ / 2:g}*t*t)):s={RATE}"
WINDOW = 0.01  # seconds of recording per reading


def read(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def positions(samples):
    """(recording seconds, track seconds) for each window that holds a clean tone: its pitch from
    the zero crossings, which a break in the tone makes uneven."""
    n = int(RATE * WINDOW)
    found = []
    for start in range(0, len(samples) - n, n):
        w = samples[start:start + n]
        if max(abs(v) for v in w) < 1000:
            continue
        crossings = [i - 1 + w[i - 1] / (w[i - 1] - w[i]) for i in range(1, n)
                     if (w[i - 1] < 0) != (w[i] < 0) and w[i - 1] != w[i]]
        if len(crossings) < 3:
            continue
        gaps = [b - a for a, b in zip(crossings, crossings[1:])]
        mean = sum(gaps) / len(gaps)
        if max(abs(g - mean) for g in gaps) > 0.25 * mean:
            continue
        hz = (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / RATE)
        found.append(((start + n / 2) / RATE, (hz - START_HZ) / RISE_HZ))
    return found


def heard(path, seconds):
    """Where the track was first heard (seconds into it), and the largest jump (seconds) of the
    heard position against the recording's clock over the first `seconds` of recording from
    there; None when the recording holds less than that."""
    found = positions(read(path))
    if not found or found[-1][0] - found[0][0] < seconds:
        return None
    first = found[0][0]
    ahead = [(t, p - t) for t, p in found if t - first <= seconds]
    jump = max((abs(b - a) for (_, a), (_, b) in zip(ahead, ahead[1:])), default=0.0)
    return found[0][1], jump


def main():
    if len(sys.argv) != 5 or sys.argv[1] != "check":
        sys.exit(__doc__)
    seconds, most = float(sys.argv[3]), float(sys.argv[4]) / 1000
    result = heard(sys.argv[2], seconds)
    if result is None:
        sys.exit(f"heard_tone: the recording holds less than {seconds} s of the track")
    start, jump = result
    print(f"heard from {start * 1000:.0f} ms into the track, largest jump {jump * 1000:.1f} ms")
    sys.exit(0 if start <= 0.05 and jump <= most else 1)


if __name__ == "__main__":
    main()
