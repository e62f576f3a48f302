#!/usr/bin/env python3
"""Many idle nodes on one machine: N copies of the built notice door, each connecting to its
caller on one loopback listener (DOOR_COM1=connect:127.0.0.1:PORT,raw, as a connect-back host
hands over), all waiting at the notice's prompt. Measured: the time until all are at the prompt,
their CPU over a period (the threads' schedstat, and utime + stime from /proc/PID/stat), the
private memory of each (smaps_rollup: Private_Dirty, Private_Clean), the peak RSS (VmHWM), the
wake-ups a minute of each (voluntary context switches of each thread; with --strace also the
system calls of one door over the period), then the time from hanging all up at once to the end
of the last, and that every one ended with exit code 0.

    python3 bench/idle_nodes_bench.py [--doors N] [--seconds S] [--strace] [--mappings] [BUILD_DIR]
        (defaults: 1000 doors, 60 s, build/release)

Ten thousand: the door is two threads and one descriptor of the bench's, so raise the limits
first, as root or with a hard limit that allows it:
    ulimit -n 30000; sysctl kernel.pid_max   (at least 2 x N + some; 32768 does for 10,000)
    python3 bench/idle_nodes_bench.py --doors 10000 --seconds 120
"""
import argparse
import os
import resource
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import door_process_bench as dpb  # noqa: E402

CLK = os.sysconf('SC_CLK_TCK')
PROMPT = b'<ENTER>'


def raise_fd_limit(doors):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = doors + 256
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < want:
        sys.exit('%d doors need %d descriptors; the limit is %d (ulimit -n)' % (doors, want, soft))


def stat_cpu_seconds(pid):
    """utime + stime of the whole process, in seconds (clock ticks)."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def threads(pid):
    """Each thread's name, CPU ns (schedstat) and voluntary context switches."""
    out = {}
    for task in os.listdir('/proc/%d/task' % pid):
        base = '/proc/%d/task/%s/' % (pid, task)
        try:
            with open(base + 'comm') as f:
                name = f.read().strip()
            with open(base + 'schedstat') as f:
                ns = int(f.read().split()[0])
            vol = 0
            with open(base + 'status') as f:
                for line in f:
                    if line.startswith('voluntary_ctxt_switches'):
                        vol = int(line.split()[1])
            out[task] = (name, ns, vol)
        except OSError:
            pass
    return out


def private_kib(pid):
    got = {}
    with open('/proc/%d/smaps_rollup' % pid) as f:
        for line in f:
            key = line.split(':')[0]
            if key in ('Private_Dirty', 'Private_Clean', 'Rss', 'Pss'):
                got[key] = int(line.split()[1])
    return got


def mappings(pid):
    """Each mapping of the process with memory in it: (range, name, Rss KiB, Private_Dirty KiB)."""
    out, cur = [], None
    with open('/proc/%d/smaps' % pid) as f:
        for line in f:
            parts = line.split()
            if not parts[0].endswith(':'):
                cur = [parts[0], parts[5] if len(parts) > 5 else '[anon]', 0, 0]
                out.append(cur)
            elif parts[0] == 'Rss:':
                cur[2] = int(parts[1])
            elif parts[0] == 'Private_Dirty:':
                cur[3] = int(parts[1])
    return [m for m in out if m[2]]


def start_all(door, bbs, count, listener):
    """Starts count doors, accepts their connections and reads each to the prompt. The seconds
    until the last is at its prompt, the processes and the caller sockets."""
    port = listener.getsockname()[1]
    env = dict(os.environ, DOOR_DRIVE_D=bbs, SFPATH='D:\\',
               DOOR_COM1='connect:127.0.0.1:%d,raw' % port)
    sel = selectors.DefaultSelector()
    sel.register(listener, selectors.EVENT_READ, None)
    procs, socks, seen, at_prompt = [], [], {}, 0
    t0 = time.perf_counter()
    deadline = t0 + 60 + count * 0.05
    started = 0
    while at_prompt < count:
        if time.perf_counter() > deadline:
            raise RuntimeError('only %d of %d doors at their prompt' % (at_prompt, count))
        # Start doors in small batches between looks, so that the listener's backlog and the
        # readers keep up.
        while started < count and started - len(socks) < 64:
            procs.append(subprocess.Popen([door, 'quenlow.cfg'], cwd=bbs, env=env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, start_new_session=True))
            started += 1
        for key, _ in sel.select(timeout=0.05):
            if key.data is None:
                try:
                    s, _ = listener.accept()
                except BlockingIOError:
                    continue
                s.setblocking(False)
                socks.append(s)
                seen[s] = b''
                sel.register(s, selectors.EVENT_READ, s)
                continue
            s = key.data
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            if not data:
                raise RuntimeError('a door hung up before its prompt')
            seen[s] = (seen[s] + data)[-64:]
            if PROMPT in seen[s]:
                sel.unregister(s)
                at_prompt += 1
    took = time.perf_counter() - t0
    sel.close()
    return took, procs, socks


def measure(procs, seconds, trace_one):
    pids = [p.pid for p in procs]
    cpu0 = {pid: stat_cpu_seconds(pid) for pid in pids}
    th0 = {pid: threads(pid) for pid in pids}
    tracer = None
    if trace_one:
        out = '/tmp/idle_nodes_strace.%d' % os.getpid()
        tracer = subprocess.Popen(['strace', '-f', '-c', '-o', out, '-p', str(pids[0])],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.perf_counter()
    time.sleep(seconds)
    wall = time.perf_counter() - t0
    cpu1 = {pid: stat_cpu_seconds(pid) for pid in pids}
    th1 = {pid: threads(pid) for pid in pids}
    traced = None
    if tracer:
        tracer.send_signal(signal.SIGINT)
        tracer.wait()
        with open(out) as f:
            traced = f.read()
        os.unlink(out)
    cpu_stat = sum(cpu1[p] - cpu0[p] for p in pids)
    cpu_sched = 0
    wakes = {}
    for pid in pids:
        for task, (name, ns, vol) in th1[pid].items():
            n0 = th0[pid].get(task, (name, 0, 0))
            cpu_sched += ns - n0[1]
            kind = 'door' if not name.startswith('quenlow-com') else 'line'
            wakes.setdefault(kind, []).append((vol - n0[2]) * 60.0 / wall)
    mem = [private_kib(pid) for pid in pids]
    maps = mappings(pids[len(pids) // 2])
    return {
        'cpu_stat': cpu_stat / wall * 100,
        'cpu_sched': cpu_sched / 1e9 / wall * 100,
        'wakes': wakes,
        'private_dirty': statistics.median(m['Private_Dirty'] for m in mem),
        'private_clean': statistics.median(m['Private_Clean'] for m in mem),
        'private_max': max(m['Private_Dirty'] + m['Private_Clean'] for m in mem),
        'peak_rss': max(dpb.peak_rss_kib(pid) for pid in pids),
        'peak_rss_median': statistics.median(dpb.peak_rss_kib(pid) for pid in pids),
        'traced': traced,
        'maps': maps,
        'wall': wall,
    }


def hang_up_all(procs, socks):
    t0 = time.perf_counter()
    for s in socks:
        s.close()
    codes = [p.wait(timeout=60) for p in procs]
    return time.perf_counter() - t0, codes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('build', nargs='?', default=os.path.join(HERE, '..', 'build', 'release'))
    ap.add_argument('--doors', type=int, default=1000)
    ap.add_argument('--seconds', type=float, default=60)
    ap.add_argument('--strace', action='store_true', help='count the system calls of one door')
    ap.add_argument('--mappings', action='store_true',
                    help="one door's mappings: what holds its resident and private memory")
    args = ap.parse_args()
    door = os.path.abspath(os.path.join(args.build, 'notice', 'quenlow'))
    raise_fd_limit(args.doors)
    bbs = dpb.make_bbs()
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(4096)
    listener.setblocking(False)
    procs, socks = [], []
    try:
        took, procs, socks = start_all(door, bbs, args.doors, listener)
        time.sleep(1)  # the last doors' start-up work over
        got = measure(procs, args.seconds, args.strace)
        end, codes = hang_up_all(procs, socks)
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        listener.close()
        shutil.rmtree(bbs, ignore_errors=True)
    bad = [c for c in codes if c != 0]
    print('door: %s' % door)
    print('%d doors at their prompt in %.2f s' % (args.doors, took))
    # utime + stime count the clock ticks that found a door running: a door that wakes for a few
    # microseconds is rarely found, so schedstat's nanoseconds are the figure.
    print('CPU of all over %.0f s: %.2f%% of one core (schedstat); utime + stime: %.2f%%' % (
        got['wall'], got['cpu_sched'], got['cpu_stat']))
    for kind, rates in sorted(got['wakes'].items()):
        print('wake-ups a minute, %s thread: median %.1f, max %.1f' % (
            kind, statistics.median(rates), max(rates)))
    print('private memory a door (median): %d KiB dirty + %d KiB clean; largest %d KiB' % (
        got['private_dirty'], got['private_clean'], got['private_max']))
    print('peak RSS (VmHWM): largest %d KiB, median %d KiB' % (got['peak_rss'],
                                                            got['peak_rss_median']))
    print('hang-up of all to the end of the last: %.3f s; exit codes: %d of %d zero%s' % (
        end, len(codes) - len(bad), len(codes), '' if not bad else ' (others: %s)' % sorted(set(bad))))
    if args.mappings:
        # With many doors the program's and the libraries' code is shared: what is private to a
        # door is its written pages (its data, bss, heap, stacks, the libraries' data).
        print('mappings of one door (KiB): resident, private dirty')
        for rng, name, rss, dirty in got['maps']:
            print('  %-34s %6d %6d  %s' % (rng, rss, dirty, name))
    if got['traced']:
        print('system calls of one door over the period:')
        print(got['traced'])
    if bad:
        sys.exit(1)


if __name__ == '__main__':
    main()
