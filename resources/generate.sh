#!/usr/bin/env bash
# Regenerates the pictures and the sound compiled into the library. The outputs are kept in
# git because the resource file needs them at configure time; rerun after changing a source
# (this script, make_sound_and_pixel.py, data/skins/gen/SkinArt.cpp).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${QM_BUILD_DIR:-$here/../build}"
cmake --build "$build" --target qm_skinart
python3 "$here/make_sound_and_pixel.py" "$here"
QT_QPA_PLATFORM=offscreen "$build/data/skins/qm_skinart" resources "$here"
