#!/usr/bin/env python3
"""Types into the game's edit box with xdotool at each step the game writes (step-N in the writable
folder). usage: peer.py WRITABLE; prints one line when ready, exits when its standard input closes."""
import os, subprocess, sys, threading, time
writable = sys.argv[1]
def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode()
def wait_for(step):
    path = os.path.join(writable, "step-%d" % step)
    while not os.path.exists(path): time.sleep(0.05)
    time.sleep(0.8)
def act():
    wait_for(1)
    window = xdotool("search", "--sync", "--name", "Pellum Game").split()[0]
    xdotool("type", "--delay", "80", "d"); time.sleep(0.3); xdotool("key", "Return")
    wait_for(2)
    xdotool("type", "--delay", "80", "X"); time.sleep(0.3)
    xdotool("mousemove", "--window", window, "290", "139"); xdotool("click", "1")
    wait_for(3)
    try:
        subprocess.run(["convert", "x:root", os.path.join(writable, "pw.png")], timeout=20)
    except Exception as e: print("peer: shot %s" % e, file=sys.stderr)
    xdotool("type", "--delay", "80", "q"); time.sleep(0.3); xdotool("key", "Return")
def main():
    def run():
        try: act()
        except Exception as e: print("peer: %s" % e, file=sys.stderr)
    threading.Thread(target=run, daemon=True).start()
    print("ready", flush=True); sys.stdin.read()
main()
