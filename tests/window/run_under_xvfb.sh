#!/bin/sh
# Runs a test program on its own virtual X server (24-bit). xvfb-run -a can lose the race for a
# display number against another xvfb-run starting at the same moment: then try again.
for attempt in 1 2 3; do
  out=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>&1)
  rc=$?
  case "$out" in
    *"Xvfb failed to start"*) sleep 1; continue ;;
  esac
  printf '%s\n' "$out"
  exit $rc
done
printf '%s\n' "$out"
exit $rc
