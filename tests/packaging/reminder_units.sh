#!/usr/bin/env bash
# The reminder units of packaging/systemd/ that players copy into their
# systemd user folder: the service runs the deliverer, and both units verify
# with ExecStart pointed at a real program.
#   reminder_units.sh UNITS_DIR PROGRAM WORK_DIR
source "$(dirname "$0")/lib.sh"
units=$1 program=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

exec_start='ExecStart=%h/.local/bin/pictora --deliver-reminders --deliver-wait 600'
grep -qxF "$exec_start" "$units/pictora-reminders.service" ||
  fail "the service does not run the deliverer: $(grep ExecStart "$units/pictora-reminders.service")"
sed "s|^ExecStart=%h/.local/bin/pictora |ExecStart=$program |" "$units/pictora-reminders.service" \
  >"$work/pictora-reminders.service"
cp "$units/pictora-reminders.timer" "$work/"
# Together: the timer starts the service of its own name.
out=$(cd "$work" && systemd-analyze verify pictora-reminders.service pictora-reminders.timer 2>&1) ||
  fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify warns: $out"
echo "the reminder units verify"
