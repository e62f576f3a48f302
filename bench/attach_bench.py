#!/usr/bin/env python3
"""The attach socket's cost and speed, on the built door:
  - a door waiting at its prompt with DOOR_SYSOP set and nobody attached, against the same door
    without it: CPU used and wake-ups (context switches) per second, several runs each;
  - an attached sysop's redraw latency: from a caller's byte in chat to the first bytes of the
    new screen on the attach socket (median and 90th percentile);
  - a caller's long notice with no sysop and with an attached client that never reads.

    python3 bench/attach_bench.py [build/release/notice/quenlow]
"""
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'e2e'))
from door_process_bench import make_bbs  # noqa: E402
from harness import cpu_seconds, read_until, wakeups  # noqa: E402

DOOR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', 'build', 'release', 'notice', 'quenlow')


def drain(sock):
    """Reads away whatever is waiting, without waiting for more."""
    sock.setblocking(False)
    try:
        while sock.recv(65536):
            pass
    except BlockingIOError:
        pass
    sock.setblocking(True)


def start(bbs, sock, sysop=None):
    env = dict(os.environ, DOOR_DRIVE_D=bbs, SFPATH='D:\\', DOOR_COM1='fd:%d,raw' % sock.fileno())
    env.pop('DOOR_SYSOP', None)
    if sysop:
        env['DOOR_SYSOP'] = sysop
    return subprocess.Popen([DOOR, 'quenlow.cfg'], cwd=bbs, env=env, pass_fds=[sock.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


GREETING = b'quenlow-attach 2 ok\n'
SCREEN_SIZE = 6 + 4000  # 'S', cursor shape, row, column, flags, then 80x25 cells


_unread = {}  # per socket: the bytes of a screen not yet whole


def read_screen_until(sock, text, timeout=10):
    """The door's screens until one shows text (the characters of its cells)."""
    sock.settimeout(timeout)
    got = _unread.pop(sock, None)
    if got is None:  # a new connection: its greeting first
        got = b''
        while not got.startswith(GREETING):
            data = sock.recv(len(GREETING) - len(got))
            if not data:
                return False
            got += data
        got = b''
    while True:
        whole = len(got) // SCREEN_SIZE * SCREEN_SIZE
        for at in range(0, whole, SCREEN_SIZE):
            if text in got[at + 6:at + SCREEN_SIZE:2]:
                _unread[sock] = got[whole:]
                return True
        got = got[whole:]
        data = sock.recv(65536)
        if not data:
            return False
        got += data


def attach(path, rcvbuf=None):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    end = time.time() + 10
    while True:
        try:
            s.connect(path)
            break
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.01)
    s.sendall(b'W\x04' + struct.pack('>HH', 25, 80))
    read_screen_until(s, b'Time Left')
    return s


def idle_run(bbs, sysop, seconds):
    ours, theirs = socket.socketpair()
    path = os.path.join(bbs, 'node.sock') if sysop else None
    p = start(bbs, theirs, path)
    theirs.close()
    read_until(ours, b'<ENTER>')
    time.sleep(0.5)
    c0, w0 = cpu_seconds(p.pid), wakeups(p.pid)
    time.sleep(seconds)
    c1, w1 = cpu_seconds(p.pid), wakeups(p.pid)
    ours.sendall(b'\r')
    p.wait()
    ours.close()
    return (c1 - c0) / seconds * 100, (w1 - w0) / seconds


def bench_idle(bbs, runs=3, seconds=5):
    for label, sysop in (('without DOOR_SYSOP', False), ('DOOR_SYSOP, nobody attached', True)):
        figures = [idle_run(bbs, sysop, seconds) for _ in range(runs)]
        cpu = [f[0] for f in figures]
        wake = [f[1] for f in figures]
        print('idle %-28s CPU %.3f%% (runs %s)  wake-ups %.1f/s (runs %s)' % (
            label, statistics.median(cpu), ' '.join('%.3f' % c for c in cpu), statistics.median(wake),
            ' '.join('%.1f' % w for w in wake)))


def bench_latency(bbs, samples=300):
    ours, theirs = socket.socketpair()
    path = os.path.join(bbs, 'node.sock')
    p = start(bbs, theirs, path)
    theirs.close()
    read_until(ours, b'<ENTER>')
    sysop = attach(path)
    sysop.sendall(b'K\x05\x1b[21~')  # F10: the caller's bytes are drawn in chat
    read_screen_until(sysop, b'Chat Mode')
    time.sleep(0.3)
    drain(sysop)
    times = []
    for i in range(samples):
        t0 = time.perf_counter()
        ours.sendall(b'abcdefghijklmnopqrstuvwxyz'[i % 26:i % 26 + 1])
        sysop.settimeout(5)
        sysop.recv(65536)
        times.append((time.perf_counter() - t0) * 1000)
        time.sleep(0.04)  # past the drawing interval, so each byte is one picture
        drain(sysop)
    sysop.sendall(b'K\x01\x1b')
    time.sleep(0.2)
    sysop.sendall(b'K\x05\x1b[20~')  # F9
    p.wait()
    ours.close()
    sysop.close()
    times.sort()
    print('redraw latency, caller byte to the attached sysop: median %.2f ms, p90 %.2f ms, max %.2f ms (%d samples)'
          % (statistics.median(times), times[int(len(times) * 0.9)], times[-1], len(times)))


def bench_stuck_client(runs=3):
    notice = b''.join(b'\x1b[1;3%dmNotice line %d of a long notice\r\n' % (i % 8, i) for i in range(20000))
    for label, stuck in (('no sysop', False), ('a sysop client that never reads', True)):
        times = []
        for _ in range(runs):
            bbs = make_bbs(notice)
            ours, theirs = socket.socketpair()
            path = os.path.join(bbs, 'node.sock')
            p = start(bbs, theirs, path if stuck else None)
            theirs.close()
            client = None
            if stuck:
                client = attach(path, rcvbuf=4096)  # and then never read again
            t0 = time.perf_counter()
            read_until(ours, b'<ENTER>', timeout=60)
            times.append(time.perf_counter() - t0)
            ours.sendall(b'\r')
            p.wait()
            ours.close()
            if client:
                client.close()
            shutil.rmtree(bbs, ignore_errors=True)
        print('a %d KB notice to the caller, %-32s %.0f ms (runs %s)' % (
            len(notice) // 1024, label + ':', statistics.median(times) * 1000,
            ' '.join('%.0f' % (t * 1000) for t in times)))


def main():
    bbs = make_bbs()
    try:
        bench_idle(bbs)
        bench_latency(bbs)
    finally:
        shutil.rmtree(bbs, ignore_errors=True)
    bench_stuck_client()


if __name__ == '__main__':
    main()
