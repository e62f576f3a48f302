#!/usr/bin/env python3
"""The serial line's figures of two release builds side by side, measured in one run (each
figure for both builds one after the other, so both see the same load): the send path's CPU a
byte, a caller's flood read, a 64 KB ANSI notice against one write of its bytes, hang-up to exit,
idle CPU of many doors waiting together and the wake-ups of one waiting door. The serial
figures are medians of three rounds.

    python3 bench/compare_builds.py BEFORE_BUILD AFTER_BUILD [DOORS]   (DOORS default 1000)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
import door_process_bench as dpb  # noqa: E402


def serial(build):
    out = subprocess.run([os.path.join(build, 'bench', 'serial_bench'),
                          '--benchmark_filter=SendMegabyte/iterations|ReceiveFlood',
                          '--benchmark_format=json'], capture_output=True, text=True, check=True)
    runs = {b['name'].split('/')[0]: b for b in json.loads(out.stdout)['benchmarks']}
    send = runs['SendMegabyte']
    flood = runs['ReceiveFlood']
    got = (4 << 20) - flood['dropped']
    # Wall time in milliseconds; with bytes dropped the reader waited 200 ms of quiet at the end.
    secs = (flood['real_time'] - (200 if flood['dropped'] else 0)) / 1000.0
    return {'send ns/byte (door thread CPU)': send['ns_per_byte'] * 1e9,
            'flood read MB/s (wall)': got / secs / 1e6 if secs > 0 else 0,
            'flood read, process CPU ns/byte': flood['ns_per_byte'] * 1e9,
            'flood read dropped bytes (of 4 MiB)': flood['dropped']}


def hangup(build):
    out = subprocess.run([sys.executable, os.path.join(HERE, 'hangup_bench.py'), build],
                         capture_output=True, text=True, check=True).stdout
    worst = {}
    for line in out.splitlines()[2:]:
        parts = line.rsplit(None, 2)
        if len(parts) == 3:
            worst['hang-up ms, ' + parts[0] + ' (median)'] = float(parts[1])
    return worst


def process(build, doors):
    dpb.DOOR = os.path.join(build, 'notice', 'quenlow')
    bbs = dpb.make_bbs()
    try:
        cpu_many, woke_many, _ = dpb.bench_waiting(bbs, doors, seconds=10)
        cpu1, woke1, _ = dpb.bench_waiting(bbs, 1, seconds=30)
    finally:
        shutil.rmtree(bbs, ignore_errors=True)
    door_time, direct, _ = dpb.bench_output()
    return {'64 KB notice / one write': door_time / direct if direct else 0,
            '%d doors idle, %% of one core together' % doors: cpu_many,
            'one door waiting, wake-ups/s': woke1 / 60.0,
            '%d doors: wake-ups/s each' % doors: woke_many / 60.0 / doors,
            'one door waiting, % of a core': cpu1}


def main():
    builds = {'before': os.path.abspath(sys.argv[1]), 'after': os.path.abspath(sys.argv[2])}
    doors = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rows = {}
    # The serial figures are a few tens of milliseconds each: three rounds, before and after in
    # turn, and the median of each.
    for measure, rounds in ((serial, 3), (hangup, 1), (lambda b: process(b, doors), 1)):
        got = {}
        for _ in range(rounds):
            for label, build in builds.items():
                for name, value in measure(build).items():
                    got.setdefault(name, {}).setdefault(label, []).append(value)
        for name, values in got.items():
            rows[name] = {label: statistics.median(v) for label, v in values.items()}
    print('%-44s %12s %12s' % ('figure', 'before', 'after'))
    for name, values in rows.items():
        print('%-44s %12.3f %12.3f' % (name, values.get('before', float('nan')),
                                        values.get('after', float('nan'))))


if __name__ == '__main__':
    main()
