#!/usr/bin/env bash
# The in-step timing heard through Debian's emulator core: a capture of marker tones
# (veld-core-marker-capture) made into a ROM by `veld-host rom`, run in the core
# paced at the console's rate with the rsp00 build's core plug-in set to
# `timing = "in-step"` in the core's [Audio-Veld] section, played through the SDL2
# stand-in to the private sound server's null sink, which parec records; veld-markers
# then holds the markers heard against those sent (each by its place in the sound and
# the time of the frame the core ran its task in, so a core the machine holds back is
# judged by its own pace): every one once, in order, none a lap of the ring played
# again, at the pitch of the DAC rate the ROM set. Run under
# scripts/with-sound-server (skips, 77, without it).
#
#   in_step_heard.sh [--build DIR] [--seconds N] [--country E|P] [--keep DIR]
# Prints the run's rate and veld-markers' verdict. Exit 0 heard in step, 1 not (or
# the run failed), 2 bad usage, 77 without a sound server.
set -uo pipefail

build=build/linux-ci seconds=60 country=E keep=""
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --country) country=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "in_step_heard: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ -z ${VELD_SOUND_SERVER:-} ]]; then
    echo "in_step_heard: needs scripts/with-sound-server"
    exit 77
fi
bin=$(realpath "$build/bin")
work=$(mktemp -d "${TMPDIR:-/tmp}/veld-core-heard.XXXXXX")
cleanup() {
    listen_stop
    if [[ -n $keep ]]; then mkdir -p "$keep" && cp -r "$work"/* "$keep"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/listen.sh"

"$bin/veld-core-marker-capture" "$work/markers.vcap" "$work/markers.txt" --seconds "$seconds" \
    --country "$country" >"$work/capture.txt" || exit 1
tasks=$("$bin/veld-host" info "$work/markers.vcap" | sed -n 's/^tasks: //p')
"$bin/veld-host" rom "$work/markers.vcap" -o "$work/markers.z64" --country "$country" -q || exit 1
mkdir -p "$work/core/config"
printf '[Audio-Veld]\ntiming = "in-step"\n' >"$work/core/config/mupen64plus.cfg"

listen_start "$work/heard.raw"
# A second of frames after the last task, while the last markers are heard.
frame_rate=$([[ $country == P ]] && echo 50 || echo 60)
if ! "$bin/veld-core-run" --rom "$work/markers.z64" --audio "$bin/mupen64plus-audio-veld-rsp00.so" \
    --rsp "$bin/veld-test-rsp.so" --frames $((tasks + frame_rate)) --paced --work "$work/core" \
    --frame-times "$work/frames.txt" \
    >"$work/run.txt" 2>"$work/core.log"; then
    echo "in_step_heard: the marker ROM in the core: $(tail -n 3 "$work/core.log")"
    exit 1
fi
sleep 0.5
listen_stop
if grep -q '^audio: ' "$work/core.log"; then
    echo "in_step_heard: the plug-in said: $(grep '^audio: ' "$work/core.log" | head -n 3)"
fi
# Each marker as sent: its place, and when its frame came (frame k follows task k).
awk 'NR == FNR { at[FNR - 1] = $1; next } { print $1, at[$2] }' "$work/frames.txt" \
    "$work/markers.txt" >"$work/sent.txt"
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 "$work/heard.raw" "$work/heard.wav"
echo "$(cat "$work/capture.txt"); paced: $(cat "$work/run.txt")"
"$bin/veld-markers" "$work/heard.wav" "$work/sent.txt"
