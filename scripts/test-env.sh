#!/usr/bin/env bash
# Runs a command inside a private desktop session and ends everything it started afterwards:
#   Xvfb on a display number it picks itself (1440x900x24, no screen saver, no TCP),
#   a session D-Bus, the openbox window manager, a system tray (trayer), and a PulseAudio
#   daemon whose default output is a null sink and whose default microphone is a sine source.
# HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and TMPDIR point into a fresh temporary folder.
#
# Usage: scripts/test-env.sh [--timeout SECONDS] COMMAND [ARG...]
# Exit status: the command's, 124 when it timed out, 70 when the session could not start.
set -uo pipefail

limit=3600
if [ "${1:-}" = "--timeout" ]; then
  limit=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--timeout SECONDS] COMMAND [ARG...]" >&2; exit 64; }

root=$(mktemp -d /tmp/quillcast-env.XXXXXX)
pids=()

stop_all() {
  local pid i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$root"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "test-env: $1" >&2
  for log in "$root"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 70
}

wait_for() { # wait_for SECONDS COMMAND...: polls until the command succeeds
  local tries=$(($1 * 20))
  shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

mkdir -p "$root/home/.config" "$root/run" "$root/tmp"
chmod 700 "$root/run"
# As /tmp is: open to every user (a test that drops its privileges still reaches its files there).
chmod 755 "$root"
chmod 1777 "$root/tmp"
# A temporary folder of its own: what one session's tests write and remove there (recording parts,
# exports) is never another session's, nor another program's on the machine.
export HOME=$root/home XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/home/.config TMPDIR=$root/tmp
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER WAYLAND_DISPLAY QT_QPA_PLATFORM

# X server: -displayfd lets Xvfb choose a free display, so nothing else on the machine is disturbed.
Xvfb -displayfd 3 -screen 0 1440x900x24 -s 0 -nolisten tcp -noreset +extension Composite \
  3>"$root/display" >"$root/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$root/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$root/display")"
wait_for 10 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"

dbus-daemon --session --nofork --nopidfile --address="unix:path=$root/run/bus" >"$root/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/run/bus"
wait_for 10 test -S "$root/run/bus" || fail "the session bus did not start"

openbox --sm-disable >"$root/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "openbox did not start"

trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 28 \
  --SetDockType true --expand false >"$root/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xwininfo -root -tree | grep -q "\"panel\""' || fail "trayer did not start"

env -u DISPLAY pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --log-target=file:"$root/pulse.log" \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=quillcast_null rate=48000 sink_properties=device.description=Null-Output" \
  --load="module-sine-source source_name=quillcast_sine rate=48000 frequency=440" \
  >"$root/pulse-stderr.log" 2>&1 &
pids+=($!)
wait_for 10 pactl info || fail "PulseAudio did not start"
pactl set-default-sink quillcast_null && pactl set-default-source quillcast_sine ||
  fail "PulseAudio refused the default devices"
export PULSE_SERVER="unix:$root/run/pulse/native"

timeout --kill-after=10 "$limit" "$@" &
command_pid=$!
pids+=("$command_pid")
wait "$command_pid"
status=$?
[ $status -eq 124 ] && echo "test-env: '$*' ran past ${limit} s and was stopped" >&2
exit $status
