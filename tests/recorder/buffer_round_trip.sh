#!/usr/bin/env bash
# The recorder's round trip for a plug-in that plays the audio interface's buffers:
# veld_recording_host hands the foreign plug-in a length change and a task 120 times,
# once directly and once through the recorder; both streams must be the same bytes,
# and the capture the recorder wrote, replayed by veld-host through the plain
# plug-in, must stream them again.
#
#   buffer_round_trip.sh --host VELD_HOST --recording-host VELD_RECORDING_HOST
#                        --recorder RECORDER --plugin PLUGIN
set -euo pipefail

host="" recording_host="" recorder="" plugin=""
while (($#)); do
    case "$1" in
    --host) host=$2; shift 2 ;;
    --recording-host) recording_host=$2; shift 2 ;;
    --recorder) recorder=$2; shift 2 ;;
    --plugin) plugin=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "buffer_round_trip: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n $host && -n $recording_host && -n $recorder && -n $plugin ]] || {
    echo "buffer_round_trip: missing options" >&2; exit 2; }

# Paths as given, taken before the script moves into its own folder.
host=$(realpath "$host") recording_host=$(realpath "$recording_host")
recorder=$(realpath "$recorder") plugin=$(realpath "$plugin")

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-recorder-buffers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir captures

VELD_SOUND_CAPTURE=$work/direct.raw "$recording_host" "$plugin" 120 1000 >/dev/null
VELD_SOUND_CAPTURE=$work/through.raw VELD_RECORDER_PLUGIN=$plugin \
    VELD_RECORDER_CAPTURES=$work/captures "$recording_host" "$recorder" 120 1000 >/dev/null
[[ -s direct.raw ]] || { echo "FAIL: the plug-in streamed nothing"; exit 1; }
cmp direct.raw through.raw || { echo "FAIL: through the recorder the stream differs"; exit 1; }
echo "PASS: through the recorder, the buffers and tasks stream the same bytes"

shopt -s nullglob
recorded=(captures/*.vcap)
[[ ${#recorded[@]} == 1 ]] || { echo "FAIL: ${#recorded[@]} captures written, not 1"; exit 1; }
"$host" render "$plugin" "${recorded[0]}" -o again.wav --quiet
tail -c +45 again.wav >again.raw  # the stream after the WAV's 44-byte header
cmp direct.raw again.raw || { echo "FAIL: the recorded capture replays to other bytes"; exit 1; }
echo "PASS: the recorded capture, its buffers and tasks, replays to the same bytes"
