#!/usr/bin/env bash
# The "core" stage: Veld in Debian's real emulator core (libmupen64plus2), driven by
# our own ROM. For each audio build:
#   1. the demo's capture, packed by `veld-host rom` and run in the core through the
#      build's core plug-in, streams the bytes `veld-host render` streams of it (and
#      the rsp00 build writes the same microcode dump);
#   2. the recorder's core plug-in, wrapping the classic build, in the core on the
#      demo with the audio interface's calls beside its tasks, streams the same bytes,
#      records the interface's DAC rate and buffers, and writes a capture that
#      replays in veld-host to those bytes;
#   3. `veld-host rom` of that recorded capture replays in the core to the bytes
#      `veld-host render` gives of it.
# A bad value in the core's [Audio-Veld] section is told through its log; and
#   4. in step (timing = "in-step" there), paced at the console's rate, a minute of
#      marker tones as a ROM is heard in step through the private sound server
#      (tests/core/in_step_heard.sh), and 20 s of a PAL cartridge at PAL's pitch.
# Then frames per second unthrottled: the demo ROM with each build in the loop, and
# with a plug-in that does nothing.
#
#   run_core.sh [--build DIR]    (default build/linux-ci; needs its bin/)
set -uo pipefail
build=build/linux-ci
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "run_core: unknown option $1" >&2; exit 2 ;;
    esac
done
bin=$(realpath "$build/bin")
host=$bin/veld-host run=$bin/veld-core-run rsp=$bin/veld-test-rsp.so
failed=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failed=1; }

# grep reads the whole listing: with pipefail, a grep -q that stops at the first match
# can end ldconfig by SIGPIPE and fail the test on a core that is there.
if ! /sbin/ldconfig -p | grep 'libmupen64plus\.so\.2 ' >/dev/null; then
    echo "FAIL: Debian's emulator core (libmupen64plus2) is not installed: run scripts/setup"
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/veld-core.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VELD_MESSAGE_CAPTURE=$work/messages.txt

raw() { tail -c +45 "$1" >"$2"; }  # the stream after the WAV's 44-byte header
tasks_of() { "$host" info "$1" | sed -n 's/^tasks: //p'; }
# run_rom ROM PLUGIN STREAM [veld-core-run options]: the ROM for as many frames as
# it has tasks and a few more; the fps line goes to $work/last-fps.
run_rom() {
    local rom=$1 plugin=$2 stream=$3 frames=$4
    shift 4
    VELD_SOUND_CAPTURE=$stream "$run" --rom "$rom" --audio "$plugin" --rsp "$rsp" \
        --frames "$frames" --work "$work/core" "$@" >"$work/last-fps" 2>"$work/core.log"
}

if ! "$host" demo -o "$work/demo" --plugins "$bin" --no-compress --no-spectrogram --quiet \
    >"$work/demo.log" 2>&1; then
    echo "FAIL: veld-host demo: $(tail -n 3 "$work/demo.log")"
    exit 1
fi
fps_lines=()
for set in rsp00 extended; do
    classic=$bin/veld_audio_$set.so core_plugin=$bin/mupen64plus-audio-veld-$set.so
    cap=$work/demo/demo-$set.vcap
    tasks=$(tasks_of "$cap")
    frames=$((tasks + 8))

    # 1. The demo as a ROM, through the build's core plug-in.
    VELD_DRIVE_ROOT=$work/drives-render "$host" render "$classic" "$cap" -o "$work/$set.wav" -q
    raw "$work/$set.wav" "$work/$set-render.raw"
    if ! "$host" rom "$cap" -o "$work/$set.z64" -q 2>"$work/rom.log"; then
        fail "veld-host rom of the $set demo: $(cat "$work/rom.log")"
        continue
    fi
    if VELD_DRIVE_ROOT=$work/drives-core run_rom "$work/$set.z64" "$core_plugin" \
        "$work/$set-core.raw" "$frames"; then
        cmp -s "$work/$set-core.raw" "$work/$set-render.raw"
        (($? == 0)) && pass "the $set demo ($tasks tasks) as a ROM in the core streams the bytes veld-host render does ($(stat -c %s "$work/$set-core.raw") bytes)" ||
            fail "the $set demo in the core streams other bytes than veld-host render"
    else
        fail "the $set demo ROM in the core: $(tail -n 3 "$work/core.log")"
    fi
    if [[ $set == rsp00 ]]; then
        cmp -s "$work/drives-core/c/rsp_dump" "$work/drives-render/c/rsp_dump" &&
            pass "under the core, the rsp00 build writes the microcode dump veld-host's replay does" ||
            fail "under the core, the rsp00 build's microcode dump differs or is missing"
    fi

    # 2. The recorder under the core, wrapping the classic build, with the interface's calls.
    buffered=$work/$set-buffered.vcap
    "$bin/veld-core-add-buffers" "$cap" "$buffered"
    "$host" render "$classic" "$buffered" -o "$work/$set-buffered.wav" -q
    raw "$work/$set-buffered.wav" "$work/$set-buffered-render.raw"
    "$host" rom "$buffered" -o "$work/$set-buffered.z64" -q
    rm -rf "$work/captures"
    if VELD_RECORDER_PLUGIN=$classic VELD_RECORDER_CAPTURES=$work/captures \
        run_rom "$work/$set-buffered.z64" "$bin/mupen64plus-audio-veld-recorder.so" \
        "$work/$set-recorder.raw" "$frames"; then
        cmp -s "$work/$set-recorder.raw" "$work/$set-buffered-render.raw" &&
            pass "through the recorder in the core, the $set build streams the bytes veld-host render does" ||
            fail "through the recorder in the core, the $set build streams other bytes"
    else
        fail "the recorder in the core: $(tail -n 3 "$work/core.log")"
    fi
    recorded=("$work"/captures/*.vcap)
    if [[ ! -f ${recorded[0]} ]]; then
        fail "the recorder under the core wrote no capture"
        continue
    fi
    "$host" info "$recorded" >"$work/recorded.txt"
    want_buffers=$((tasks - 1))
    got_tasks=$(sed -n 's/^tasks: //p' "$work/recorded.txt")
    events=$(sed -n 's/^audio interface events: //p' "$work/recorded.txt")
    got_buffers=$(sed -n 's/.* DAC rate changes, \([0-9]*\) buffers.*/\1/p' <<<"$events")
    got_rates=$(sed -n 's/^[0-9]* (\([0-9]*\) DAC rate changes.*/\1/p' <<<"$events")
    [[ $got_tasks == "$tasks" && $got_buffers == "$want_buffers" && ${got_rates:-0} -ge 1 ]] &&
        pass "the recorder under the core recorded $got_tasks tasks, $got_buffers of $want_buffers buffers and $got_rates DAC rate changes" ||
        fail "the recorder under the core recorded tasks $got_tasks of $tasks, events: $events (want $want_buffers buffers)"
    "$host" render "$classic" "$recorded" -o "$work/$set-recorded.wav" -q
    raw "$work/$set-recorded.wav" "$work/$set-recorded-render.raw"
    cmp -s "$work/$set-recorded-render.raw" "$work/$set-buffered-render.raw" &&
        pass "the $set capture the recorder wrote under the core replays in veld-host to the same bytes" ||
        fail "the $set capture the recorder wrote under the core replays to other bytes"

    # 3. The recorded capture back into the core.
    "$host" rom "$recorded" -o "$work/$set-recorded.z64" -q
    if run_rom "$work/$set-recorded.z64" "$core_plugin" "$work/$set-recorded-core.raw" \
        "$frames"; then
        cmp -s "$work/$set-recorded-core.raw" "$work/$set-recorded-render.raw" &&
            pass "veld-host rom of the recorded $set capture replays in the core to the bytes veld-host render gives" ||
            fail "veld-host rom of the recorded $set capture replays in the core to other bytes"
    else
        fail "the recorded $set capture as a ROM in the core: $(tail -n 3 "$work/core.log")"
    fi

    # Frames per second, unthrottled: this build in the loop, and nothing in the loop;
    # the median of three runs each, taken in turns, in frames per second of the
    # process's CPU time.
    declare -A runs=()
    for round in 1 2 3; do
        for plugin in "$core_plugin" "$bin/veld-null-audio.so"; do
            run_rom "$work/$set.z64" "$plugin" "$work/timed.raw" "$tasks" &&
                runs[$plugin]+="$(awk '{ print $10 }' "$work/last-fps") "
        done
    done
    median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | sed -n 2p; }
    with=$(median "${runs[$core_plugin]:-}") without=$(median "${runs[$bin/veld-null-audio.so]:-}")
    if [[ -n $with && -n $without ]]; then
        fps_lines+=("$(awk -v s="$set" -v a="$with" -v b="$without" 'BEGIN {
            printf "the %s demo ROM unthrottled: %.0f fps with the %s build, %.0f with a plug-in that does nothing (%.2f ms against %.2f ms a frame)", s, a, s, b, 1000 / a, 1000 / b }')")
    fi
    unset runs
done

# The settings in the core's own configuration: a bad value in the [Audio-Veld] section
# of its config file is told through the core's log, naming the section.
mkdir -p "$work/core/config"
printf '[Audio-Veld]\nvolume = "150"\n' >"$work/core/config/mupen64plus.cfg"
run_rom "$work/rsp00.z64" "$bin/mupen64plus-audio-veld-rsp00.so" "$work/timed.raw" 10
grep -q 'Audio-Veld\] of the core.s configuration: volume = "150" is not a whole number' "$work/core.log" &&
    pass "a bad value in the core's [Audio-Veld] section is told through the core's log" ||
    fail "a bad value in the core's [Audio-Veld] section was not told: $(grep audio: "$work/core.log" | head -n 3)"
rm -f "$work/core/config/mupen64plus.cfg"

# 4. In step, paced at the console's rate: a minute of marker tones as a ROM, heard
#    through the private sound server, every marker once, in order, at its pitch; and
#    a PAL cartridge's 20 seconds at 50 frames a second, at the pitch of PAL's clock
#    (the country the plug-in fetched from the core).
for run in "E 60 a minute" "P 20 a PAL cartridge's 20 s"; do
    read -r country seconds what <<<"$run"
    heard=$(bash "$(dirname "$0")/../../scripts/with-sound-server" \
        bash "$(dirname "$0")/in_step_heard.sh" --build "$build" --seconds "$seconds" \
        --country "$country" 2>&1)
    case $? in
    0) pass "in step in the core, paced, $what heard in step: $(tr '\n' ' ' <<<"$heard")" ;;
    77 | 125) fail "no private sound server for the in-step runs: $heard" ;;
    *) fail "in step in the core, paced, $what not heard in step: $(tr '\n' ' ' <<<"$heard")" ;;
    esac
done

printf 'timing: %s\n' "${fps_lines[@]}"
exit $failed
