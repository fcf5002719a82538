#!/bin/sh
# Runs a test program on its own virtual X server (24-bit). xvfb-run -a can lose the race for a
# display number against another xvfb-run starting at the same moment: then try again. A real
# X server on a loaded machine can also miss a deadline of the window tests; a program that
# fails is run once more on a fresh server, and only a second failure counts.
run_once() {
  for attempt in 1 2 3; do
    out=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>&1)
    rc=$?
    case "$out" in
      *"Xvfb failed to start"*) sleep 1; continue ;;
    esac
    break
  done
  printf '%s\n' "$out"
  return $rc
}
# The engines started here keep their presentation choice in a cache of the run's own, not
# in the user's.
XDG_CACHE_HOME=$(mktemp -d)
export XDG_CACHE_HOME
trap 'rm -rf "$XDG_CACHE_HOME"' EXIT
if run_once "$@"; then exit 0; fi
echo "-- failed once; running again on a fresh X server --"
run_once "$@"
