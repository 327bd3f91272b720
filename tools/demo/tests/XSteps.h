// Shell functions for the scripts that drive the real program under Xvfb.
// Every step waits for what it needs to see (a window, the frame's title, a
// menu or dialog shown or gone, the screen settled) and never for a fixed
// time, so a loaded machine only makes a run slower. The script sets $pid
// (the program) and $win (its frame) before using them. A wait that runs out
// of time is named in waits.log and the script goes on, so the program is
// still closed and the test fails on what it then finds.
#pragma once

inline const char* XStepsShell() {
    return R"sh(limit=90
wait_for() {
  what=$1; shift
  end=$(($(date +%s) + limit))
  until "$@"; do
    if [ "$(date +%s)" -ge "$end" ]; then echo "timed out: $what" >> waits.log; return 1; fi
    sleep 0.1
  done
}
# Every thread of the program asleep at three looks 50 ms apart: what it
# was sent is handled (the keys are in its queue once xdotool has ended).
asleep() {
  for look in 1 2 3; do
    for task in /proc/$pid/task/*/stat; do
      case "$(sed 's/.*) //' "$task" 2>/dev/null)" in R*|D*) return 1 ;; esac
    done
    [ $look = 3 ] || sleep 0.05
  done
}
idle() { wait_for "the program idle" asleep; }
title() { xdotool getwindowname "$win" 2>/dev/null; }
shown() { xdotool search --onlyvisible "$@" > /dev/null 2>&1; }
gone() { ! shown "$@"; }
menu_shown() { wait_for "a menu shown" shown --class '^#32768$'; }
menu_gone() { wait_for "the menu gone" gone --class '^#32768$'; }
# A dialog, remembered in $dialog until it is gone.
dialogs() { xdotool search --onlyvisible --class '^#32770$' 2> /dev/null; }
a_dialog() { dialog=$(dialogs | head -n 1); [ -n "$dialog" ]; }
no_dialog() { ! dialogs | grep -qx "$dialog"; }
dialog_shown() { wait_for "a dialog shown" a_dialog; }
dialog_gone() { wait_for "the dialog gone" no_dialog; }
# The frame of the program's first window, once it is there and shown.
found() { xdotool search --class TavrixWin > windows$1.txt 2> /dev/null && [ -s windows$1.txt ]; }
# Where a program that shows nothing waits: every thread's stack, kept in
# hang$1.txt for the test to print.
stacks() {
  for task in /proc/$pid/task/*; do echo "$task $(cat $task/wchan 2> /dev/null)"; done > hang$1.txt
  command -v gdb > /dev/null && gdb -p $pid -batch -ex 'thread apply all bt' >> hang$1.txt 2>&1
}
frame() {
  wait_for "the program's window" found $1 || stacks $1
  win=$(head -n 1 windows$1.txt)
  wait_for "the frame shown" shown --class '^TavrixWin$'
}
# Settled: the program idle and this capture equal to one of the two before
# it (a blinking caret swaps between two screens), twice running; with $1,
# also no longer the screen of shot $1.
settled() {
  xwd -root -silent > now.xwd || return 1
  if [ -n "$1" ] && cmp -s now.xwd "$1.xwd"; then
    steady=0
  elif asleep && { cmp -s now.xwd seen1.xwd || cmp -s now.xwd seen2.xwd; }; then
    steady=$((steady + 1))
    [ $steady -ge 2 ] && return 0
  else
    steady=0
  fi
  mv -f seen1.xwd seen2.xwd 2> /dev/null
  mv now.xwd seen1.xwd
  return 1
}
shot() {
  rm -f seen1.xwd seen2.xwd
  steady=0
  echo "$1: $(title)" >> titles.txt
  if wait_for "$1 settled" settled $2; then mv now.xwd "$1.xwd"; else xwd -root -silent > "$1.xwd"; fi
  rm -f seen1.xwd seen2.xwd
}
# Ended: gone, or a child not yet waited for.
ended() { case "$(sed 's/.*) //' /proc/$pid/stat 2> /dev/null)" in '' | Z*) return 0 ;; esac; return 1; }
# Closes the program with alt+F4 and keeps its exit status in exit$1.txt.
# A program that owns the clipboard asks first whether to leave it there:
# Enter leaves it.
ended_or_asking() { ended || a_dialog; }
close_program() {
  xdotool key alt+F4
  wait_for "the program ended or asking" ended_or_asking
  if ! ended; then idle; xdotool key Return; fi
  wait_for "the program ended" ended
  kill -9 $pid 2> /dev/null
  wait $pid; echo $? > exit$1.txt
}
)sh";
}
