#!/usr/bin/env python3
"""Hang-up to exit of the built door for each way a host hands over its caller: the door waits at
its prompt, the caller hangs up (the master closed, a reset on the socket, the far side of the
serial line gone, or the host's SIGHUP), and the clock runs until the door's process has ended.
Median and worst of 20 runs each.

    python3 bench/hangup_bench.py [BUILD_DIR]      (default build/release)
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
os.environ.setdefault('QUENLOW_BUILD_DIR', os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else
                      os.path.join(HERE, '..', 'build', 'release'))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
import harness  # noqa: E402
import hosts  # noqa: E402

RUNS = 20


def one(make, how):
    bbs = harness.Bbs(harness.sfdoors(ansi=True))
    h = make(bbs)
    try:
        h.start()
        if not h.read_until(b'<ENTER>'):
            raise RuntimeError('no prompt from the door')
        start = time.perf_counter()
        if how == 'sighup':
            h.proc.send_signal(1)
        else:
            h.hang_up()
        code = h.proc.wait(timeout=30)
        took = time.perf_counter() - start
        if code != 0:
            raise RuntimeError('exit code %s' % code)
        return took
    finally:
        h.close()
        bbs.cleanup()


def main():
    print('door: %s' % harness.DOOR)
    print('%-22s %10s %10s' % ('hand-over, hang-up', 'median ms', 'worst ms'))
    cases = [(name, make, 'hang-up') for name, make in hosts.all_hosts()]
    cases.append(('pty', hosts.PtyHost, 'sighup'))
    for name, make, how in cases:
        times = [one(make, how) for _ in range(RUNS)]
        print('%-22s %10.1f %10.1f' % ('%s, %s' % (name, how), statistics.median(times) * 1000,
                                       max(times) * 1000))


if __name__ == '__main__':
    main()
