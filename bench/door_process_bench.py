#!/usr/bin/env python3
"""Process-level figures of the built door: start-up time to the first byte at the caller,
peak memory and idle CPU while waiting at the prompt (one door and a hundred), and the time to
send a 64 KB ANSI notice compared with one system call writing the same bytes.

    python3 bench/door_process_bench.py [build/release/notice/quenlow]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'e2e'))
from harness import cpu_seconds, crlf, read_until, sfdoors, wakeups  # noqa: E402

DOOR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', 'build', 'release', 'notice', 'quenlow')
CLK = os.sysconf('SC_CLK_TCK')


def make_bbs(notice=b'Notice\r\n'):
    d = tempfile.mkdtemp(prefix='quenlow-bench-')
    for name, data in (('quenlow.cfg', crlf(['SF', 'D:\\', '', '', '0'])),
                       ('SFDOORS.DAT', sfdoors(ansi=True)), ('NOEC.CLR', notice), ('NOEC.BBS', notice)):
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data)
    return d


def start_door(bbs, sock):
    env = dict(os.environ, DOOR_DRIVE_D=bbs, SFPATH='D:\\', DOOR_COM1='fd:%d' % sock.fileno())
    return subprocess.Popen([DOOR, 'quenlow.cfg'], cwd=bbs, env=env, pass_fds=[sock.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def peak_rss_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def tcp_pair():
    lst = socket.socket()
    lst.bind(('127.0.0.1', 0))
    lst.listen(1)
    a = socket.create_connection(lst.getsockname())
    b, _ = lst.accept()
    lst.close()
    return a, b


def bench_startup(bbs, runs=20):
    times = []
    for _ in range(runs):
        ours, theirs = socket.socketpair()
        t0 = time.perf_counter()
        p = start_door(bbs, theirs)
        theirs.close()
        ours.settimeout(10)
        ours.recv(1)
        times.append(time.perf_counter() - t0)
        read_until(ours, b'<ENTER>')
        ours.sendall(b'\r')
        p.wait()
        ours.close()
    return statistics.median(times)


def bench_waiting(bbs, count, seconds=10):
    """CPU in % of a core and wake-ups per minute of count doors waiting at the prompt together,
    and the largest peak RSS."""
    doors = []
    for _ in range(count):
        ours, theirs = socket.socketpair()
        p = start_door(bbs, theirs)
        theirs.close()
        doors.append((p, ours))
    for p, s in doors:
        read_until(s, b'<ENTER>')
    time.sleep(0.5)
    before = sum(cpu_seconds(p.pid) for p, _ in doors)
    woke = sum(wakeups(p.pid) for p, _ in doors)
    time.sleep(seconds)
    after = sum(cpu_seconds(p.pid) for p, _ in doors)
    woke = sum(wakeups(p.pid) for p, _ in doors) - woke
    rss = max(peak_rss_kib(p.pid) for p, _ in doors)
    for p, s in doors:
        s.sendall(b'\r')
        p.wait()
        s.close()
    return (after - before) / seconds * 100, woke * 60.0 / seconds, rss


def read_to_marker(sock, marker):
    """Bytes until marker, looking only at what came last: the reader's own cost stays as small
    as the one-write reader's."""
    got = bytearray()
    while True:
        data = sock.recv(1 << 20)
        if not data:
            return bytes(got)
        start = max(0, len(got) - len(marker) + 1)
        got += data
        if got.find(marker, start) >= 0:
            return bytes(got)


def one_write(data):
    """One system call writing data on a fresh loopback TCP connection, from the send to the
    last byte received."""
    x, y = tcp_pair()
    try:
        t0 = time.perf_counter()
        x.sendall(data)
        received = 0
        while received < len(data):
            received += len(y.recv(1 << 20))
        return time.perf_counter() - t0
    finally:
        x.close()
        y.close()


def bench_output(runs=7):
    """The door sending a 64 KB ANSI notice (from its first byte at the caller to the prompt)
    and one write of the same bytes as they went on the wire, side by side in each run;
    medians."""
    art = b''.join(b'\x1b[1;3%dm%s\x1b[0m\r\n' % (i % 8, (b'\xdb\xb2\xb1\xb0' * 18)) for i in range(900))
    art = art[:65536]
    bbs = make_bbs(art)
    door_times, direct_times, wire = [], [], b''
    try:
        for _ in range(runs):
            a, b = tcp_pair()
            p = start_door(bbs, b)
            b.close()
            a.settimeout(20)
            first = a.recv(65536)
            t0 = time.perf_counter()
            wire = first + read_to_marker(a, b'<ENTER>')
            door_times.append(time.perf_counter() - t0)
            a.sendall(b'\r')
            p.wait()
            a.close()
            direct_times.append(one_write(wire))
        return statistics.median(door_times), statistics.median(direct_times), len(wire)
    finally:
        shutil.rmtree(bbs, ignore_errors=True)


def main():
    bbs = make_bbs()
    try:
        print('start-up to first byte, median of 20: %.2f ms' % (bench_startup(bbs) * 1000))
        cpu1, woke1, rss1 = bench_waiting(bbs, 1, seconds=60)
        print('one door waiting at the prompt for 60 s: %.4f%% of a core, %.0f wake-ups a minute,'
              ' peak RSS %d KiB' % (cpu1, woke1, rss1))
        cpu100, woke100, _ = bench_waiting(bbs, 100)
        print('100 doors waiting at once: %.2f%% of a core in total, %.0f wake-ups a minute each' % (
            cpu100, woke100 / 100))
    finally:
        shutil.rmtree(bbs, ignore_errors=True)
    door_time, direct, n = bench_output()
    print('64 KB ANSI notice, medians of 7: door %.2f ms, one write %.3f ms, ratio %.1f (%d bytes'
          ' on the wire)' % (
        door_time * 1000, direct * 1000, door_time / direct if direct else 0, n))


if __name__ == '__main__':
    main()
