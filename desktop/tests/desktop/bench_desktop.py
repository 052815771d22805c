#!/usr/bin/python3
"""Benchmark: time from launching nimbrel-desktop to the first render of the
board (not of the "connecting" screen) while the service is already running
(the reuse path), as a ratio to launching a bare Qt web view page in the same
run, and the peak resident memory of the host process; the time a second
`make run` takes on this set-up machine; and the longest main-thread stall
during a restart by the watcher and during the tray's Restart Local Service,
against the longest while nothing happens.
Runs inside xvfb-run and dbus-run-session.

With --soak DURATION (for example 30m, 90s) it instead keeps the app open on
the board for that long, polling as the UI does, and prints the resident
memory of the host, its web engine processes and the service at the start
and at the end."""

import json
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.request

from harness import ROOT, MainThreadProbe, Page, Session, free_port, wait_for

BARE = os.environ.get("NIMBREL_BENCH_BARE", os.path.join(os.path.dirname(os.environ.get(
    "NIMBREL_DESKTOP_PROGRAM", "")), "nimbrel-bench-bare-webview"))
ROUNDS = int(os.environ.get("NIMBREL_BENCH_ROUNDS", "10"))


def first_render_ms(session, program, url_prefix, rendered):
    """Milliseconds from launch to the page's first contentful paint, and the
    host process's peak RSS in kB."""
    port = free_port()
    env = dict(session.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
    launched = time.time() * 1000
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def target():
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=1) as r:
                    pages = [t for t in json.load(r) if t["type"] == "page" and t["url"].startswith(url_prefix)]
                    return pages[0] if pages else None
            except OSError:
                return None
        page = Page(wait_for("the page", target, 60, 0.02)["webSocketDebuggerUrl"])
        # The later of the first paint and the moment the awaited content was seen
        # (polled every 20 ms): the board may come after the first paint.
        paint = ("(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
                 f" return p && ({rendered}) ? Math.max(performance.timeOrigin + p.startTime,"
                 " performance.timeOrigin + performance.now()) : null; })()")

        def painted():
            try:
                return page.evaluate(paint)
            except AssertionError:
                return None
        at = wait_for("the first render", painted, 60, 0.02)
        page.close()
        time.sleep(1.0)  # let the page settle so the peak covers a rendered UI
        with open(f"/proc/{proc.pid}/status") as f:
            peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        return at - launched, peak
    finally:
        proc.terminate()
        proc.wait(timeout=20)


def main():
    session = Session()
    session.start_peers()
    session.start_service()
    try:
        app, bare, peaks, bare_peaks = [], [], [], []
        for _ in range(ROUNDS):
            ms, peak = first_render_ms(session, session_program(), "nimbrel://localhost/",
                                       "document.querySelector('[data-testid=\"board-summary\"]')")
            app.append(ms)
            peaks.append(peak)
            ms, peak = first_render_ms(session, BARE, "", "document.title === 'bare'")
            bare.append(ms)
            bare_peaks.append(peak)
        a, b = statistics.median(app), statistics.median(bare)
        print(f"bench-desktop: {ROUNDS} rounds, service running (reuse path)")
        print(f"  launch to board first render (nimbrel-desktop): median {a:.0f} ms  (runs: "
              + ", ".join(f"{x:.0f}" for x in app) + ")")
        print(f"  launch to first render (bare Qt web view):      median {b:.0f} ms  (runs: "
              + ", ".join(f"{x:.0f}" for x in bare) + ")")
        print(f"  ratio: {a / b:.2f}x the bare web view  (target 1.2x)")
        print(f"  peak RSS of the host process: max {max(peaks) / 1024:.0f} MiB, median "
              f"{statistics.median(peaks) / 1024:.0f} MiB (bare Qt web view: median "
              f"{statistics.median(bare_peaks) / 1024:.0f} MiB)")
        second_make_run(session)
        watcher_stall(session)
    finally:
        session.close()


def second_make_run(session):
    """`make run` on this set-up machine with nothing changed, without a display: it
    checks the packages, builds nothing and reuses the running service."""
    env = {k: v for k, v in session.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "FIXTURE_MODE")}

    def make_run():
        began = time.monotonic()
        subprocess.run(["make", "-s", "run"], cwd=ROOT, env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        return time.monotonic() - began
    make_run()  # the first one may still build what changed
    runs = [make_run() for _ in range(ROUNDS)]
    print(f"  second make run (nothing changed, service running): median {statistics.median(runs):.2f} s, "
          f"max {max(runs):.2f} s  (target 3 s)")


def watcher_stall(session):
    """The longest main-thread stall while the watcher restarts a killed service and
    while the tray's Restart Local Service runs, measured by answers from the tray
    item, against the same with nothing going on."""
    registered = len(session.events("tray-register"))
    session.launch()
    try:
        # The earlier rounds' programs registered tray items too: wait for this one's.
        wait_for("the tray item", lambda: len(session.events("tray-register")) > registered, 60)
        probe = MainThreadProbe(session)
        time.sleep(5)
        idle = probe.longest_stall_ms()

        def restarted(start):
            restarts = len([n for n, _ in session.notifications() if n == "Nimbrel Runtime restarted"])
            began = time.monotonic()
            start()
            session.wait_notification_count("Nimbrel Runtime restarted", restarts + 1, 60)
            return began, time.monotonic() - began

        began, took = restarted(lambda: os.kill(int(session.read(session.runtime("zi-ver.pid")).strip()), 9))
        watcher = probe.longest_stall_ms(since=began)
        time.sleep(2)  # the window the watcher's restart left settles
        began, tray_took = restarted(lambda: session.choose_tray_item("Restart Local Service"))
        probe.stop()
        tray = probe.longest_stall_ms(since=began)
        print(f"  longest main-thread stall with nothing going on ({5} s): {idle:.0f} ms")
        print(f"  longest main-thread stall during a watcher restart ({took:.1f} s from kill to notice): "
              f"{watcher:.0f} ms  (target 100 ms)")
        print(f"  longest main-thread stall during the tray's Restart Local Service ({tray_took:.1f} s): "
              f"{tray:.0f} ms = {tray / idle if idle else float('inf'):.2f}x the idle stall  "
              "(target 100 ms, or 1.2x the idle stall)")
    finally:
        session.stop_app()


def parse_duration(text):
    m = re.fullmatch(r"(\d+)([smh]?)", text)
    if not m:
        raise SystemExit(f"bench-desktop: --soak takes a duration like 30m or 90s, not {text!r}")
    return int(m.group(1)) * {"": 1, "s": 1, "m": 60, "h": 3600}[m.group(2)]


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return 0


def descendants(pid):
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    children = {}
    for line in out.splitlines():
        p, pp = map(int, line.split())
        children.setdefault(pp, []).append(p)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def engine_kind(pid):
    """A web engine process by its role: renderer, gpu-process, utility, zygote..."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # The engine rewrites its command line into one space-separated string.
            args = f.read().decode(errors="replace").replace("\0", " ").split()
    except OSError:
        return "gone"
    kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), "engine")
    sub = next((a.split("=", 1)[1].rsplit(".", 1)[-1] for a in args if a.startswith("--utility-sub-type=")), None)
    return f"{kind} ({sub})" if sub else kind


def soak(seconds):
    session = Session()
    session.start_peers()
    session.start_service()
    try:
        session.launch()
        page = session.page("nimbrel://localhost/")
        wait_for("the board", lambda: page.evaluate("document.getElementById('root')?.childElementCount > 0"), 60)
        page.close()
        time.sleep(10)  # past start-up, so the first reading is the steady state
        service = int(session.read(session.runtime("zi-ver.pid")).strip())

        def reading():
            engine = {}
            for pid in descendants(session.app.pid):
                engine[engine_kind(pid)] = engine.get(engine_kind(pid), 0) + rss_kb(pid)
            return {"host process": rss_kb(session.app.pid), "its web engine processes": sum(engine.values()),
                    **{f"  {kind}": kb for kind, kb in sorted(engine.items())}, "service": rss_kb(service)}
        start = reading()
        began = time.monotonic()
        # A line every tenth of the run shows whether memory keeps rising or has levelled off.
        step, next_line = max(seconds / 10, 1), max(seconds / 10, 1)
        while time.monotonic() - began < seconds:
            time.sleep(min(10, seconds))
            if session.app.poll() is not None:
                raise SystemExit("bench-desktop: the app ended during the soak")
            if time.monotonic() - began >= next_line and time.monotonic() - began < seconds:
                now = reading()
                print(f"bench-desktop soak: at {time.monotonic() - began:5.0f} s  host "
                      f"{now['host process'] / 1024:6.1f} MiB  web engine "
                      f"{now['its web engine processes'] / 1024:6.1f} MiB  service {now['service'] / 1024:6.1f} MiB",
                      flush=True)
                next_line += step
        end = reading()
        print(f"bench-desktop soak: {seconds} s with the app open on the board, polling as usual")
        for name, a in start.items():
            b = end.get(name, 0)
            print(f"  {name:26} RSS start {a / 1024:6.1f} MiB  end {b / 1024:6.1f} MiB  growth "
                  f"{(b - a) * 100 / a if a else 0:+.1f} %")
    finally:
        session.close()


def session_program():
    from harness import PROGRAM
    return PROGRAM


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--soak":
        sys.exit(soak(parse_duration(sys.argv[2])))
    if len(sys.argv) != 1:
        raise SystemExit("usage: bench-desktop [--soak DURATION]")
    sys.exit(main())
