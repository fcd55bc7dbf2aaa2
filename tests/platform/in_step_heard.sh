#!/usr/bin/env bash
# The in-step stream heard: veld-pace-live (native, or a Windows build under Wine
# with --wine), or veld-host pace driving a built plug-in (--host, --plugin: a copy
# of it with a veld_audio.ini of the timing, lead and sync beside it), plays marker
# tones from a host at 60.10 Hz for 60 s through the system's sound device to the
# private sound server's null sink, which parec records; veld-markers then holds the
# markers heard against those sent: every one once, in order, in step. Run under
# scripts/with-sound-server (skips, 77, without it).
#
#   in_step_heard.sh (--pacer PATH | --host PATH --plugin PATH) --markers PATH [--wine]
#                    [--seconds N] [--rate HZ] [--timing in-step|as-specified]
#                    [--lead MS] [--sync wait|drop] [--dac HZ] [--keep DIR]
# Exit 0 when they were, 1 when not, 2 for bad usage, 77 without a sound server.
set -euo pipefail

pacer="" host="" plugin="" markers="" wine=0 seconds=60 rate=60.10 timing=in-step lead=40
sync=wait dac=32000 keep=""
while (($#)); do
    case "$1" in
    --pacer) pacer=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --plugin) plugin=$2; shift 2 ;;
    --timing) timing=$2; shift 2 ;;
    --lead) lead=$2; shift 2 ;;
    --markers) markers=$2; shift 2 ;;
    --wine) wine=1; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --sync) sync=$2; shift 2 ;;
    --dac) dac=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "in_step_heard: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ ( -n $pacer || ( -n $host && -n $plugin ) ) && -n $markers ]] ||
    { echo "in_step_heard: --pacer or --host and --plugin, and --markers, are needed" >&2; exit 2; }
if [[ -z ${VELD_SOUND_SERVER:-} ]]; then
    echo "in_step_heard: needs scripts/with-sound-server"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-in-step.XXXXXX")
parec_pid=""
cleanup() {
    [[ -n $parec_pid ]] && kill "$parec_pid" 2>/dev/null && wait "$parec_pid" 2>/dev/null
    if [[ -n $keep ]]; then mkdir -p "$keep" && cp "$work"/* "$keep"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/listen.sh"
listen_start "$work/heard.raw"
parec_pid=$listen_pid

sent="$work/sent.txt"
if [[ -n $host ]]; then
    # The plug-in as a player installs it: its settings file beside it.
    mkdir "$work/plugin"
    cp "$plugin" "$work/plugin/"
    printf 'timing = %s\nlead_ms = %s\nsync = %s\n' "$timing" "$lead" "$sync" \
        >"$work/plugin/veld_audio.ini"
    run=("$host" pace "$work/plugin/$(basename "$plugin")")
    options=(--rate "$rate" --seconds "$seconds" --dac "$dac")
else
    run=("$pacer")
    options=(--timing "$timing" --lead "$lead" --rate "$rate" --seconds "$seconds" --sync "$sync"
        --dac "$dac")
fi
if ((wine)); then
    run=(wine "${run[@]}")
    sent_arg=$(winepath -w "$sent" 2>/dev/null || echo "$sent")
else
    sent_arg=$sent
fi
WINEDEBUG=-all "${run[@]}" "${options[@]}" --markers "$sent_arg" | tee "$work/pacer.txt"
sleep 0.5
listen_stop
parec_pid=""
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 "$work/heard.raw" "$work/heard.wav"
"$markers" "$work/heard.wav" "$sent"
