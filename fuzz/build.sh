#!/usr/bin/env bash
# Builds the picture readers' and the video reader's fuzz targets with clang's libFuzzer and
# sanitizers into build-fuzz/: wmf_fuzz, bmp_fuzz and avi_fuzz. Run one as
#   ASAN_OPTIONS=detect_leaks=0 build-fuzz/wmf_fuzz -max_total_time=300 CORPUS
# (fontconfig keeps its caches to the end: the leak check would stop at the first input).
# avi_fuzz starts from fuzz/seeds/avi, the inputs that once failed, and small AVI files of each
# codec the ffmpeg tool writes, for instance
#   ffmpeg -f lavfi -i testsrc2=s=32x24:r=5:d=0.6 -f lavfi -i sine=sample_rate=8000:d=0.6 \
#       -c:v msvideo1 -c:a pcm_u8 CORPUS/msvideo1.avi
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -I. $(pkg-config --cflags Qt6Gui) -fPIC)
libs=($(pkg-config --libs Qt6Gui))
common=(platform/media/dib.cpp platform/forms/font_fallback.cpp platform/dos/text_encoding.cpp)
clang++ "${flags[@]}" fuzz/wmf_fuzz.cpp platform/media/wmf_player.cpp "${common[@]}" "${libs[@]}" \
    -o "$out/wmf_fuzz"
clang++ "${flags[@]}" fuzz/bmp_fuzz.cpp "${common[@]}" "${libs[@]}" -o "$out/bmp_fuzz"
clang++ "${flags[@]}" $(pkg-config --cflags libavformat) fuzz/avi_fuzz.cpp \
    platform/media/video_reader.cpp platform/media/video_scale.cpp platform/dos/machine.cpp \
    platform/dos/text_encoding.cpp platform/system/failure.cpp \
    $(pkg-config --libs libavformat libavcodec libavutil libswscale) "${libs[@]}" -o "$out/avi_fuzz"
