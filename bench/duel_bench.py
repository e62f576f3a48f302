#!/usr/bin/env python3
"""The example duel door on two pairs of nodes (four doors, one working directory, one duel.db,
one nodes' folder), each caller on an inherited plain socket played by the bench: each pair
plays GAMES games back to back, both pairs at once, wins and draws by turns. Measured: the time
from a move's key sent by one caller to "NAME took square N." at the other caller (median,
99th percentile, the most), the games a second; checked: every game in the records (each
caller's wins, losses and draws as played; the wins equal the losses, the draws come in pairs)
and PRAGMA integrity_check ok.

    python3 bench/duel_bench.py [--games N] [BUILD_DIR]   (defaults: 100 a pair, build/release)
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

LOBBY = b'A number challenges that caller; Q leaves.'
WIN = [5, 1, 3, 2, 7]                   # X down the diagonal 3-5-7
DRAW = [1, 2, 3, 5, 4, 6, 8, 7, 9]      # nobody holds a line


class Caller:
    def __init__(self, host, name):
        self.host, self.name, self.at = host, name, 0

    def sees(self, marker, timeout=60):
        """Reads until marker comes after what was seen; the time it arrived."""
        end = time.time() + timeout
        while time.time() < end:
            at = self.host.got.find(marker, self.at)
            if at >= 0:
                self.at = at + len(marker)
                return time.monotonic()
            data = self.host._recv(0.05)
            if data is None:
                break
            self.host.got += data
        raise AssertionError('%s: %r never came; the end: %r' %
                             (self.name, marker, bytes(self.host.got[-300:])))

    def forget(self):
        del self.host.got[:self.at]
        self.at = 0


def play_pair(x, o, key, games, moves_ms, errors):
    """x challenges o (its lobby's number key) games times; o accepts."""
    try:
        for game in range(games):  # both callers at their lobbies
            x.host.send(key)
            o.sees(b'challenges you! Play? [Y/N]')
            o.host.send(b'y')
            x.sees(b'Your move (X)')
            squares = WIN if game % 2 == 0 else DRAW
            for i, square in enumerate(squares):
                me, other = (x, o) if i % 2 == 0 else (o, x)
                sent = time.monotonic()
                me.host.send(b'%d' % square)
                arrived = other.sees(me.name + b' took square %d.' % square)
                moves_ms.append((arrived - sent) * 1000)
            for c in (x, o):
                c.sees(b'Press a key for the lobby.')
                c.host.send(b' ')
            for c in (x, o):
                c.sees(LOBBY)
                c.forget()
    except Exception as e:  # noqa: BLE001 (reported by the main thread)
        errors.append(e)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--games', type=int, default=100, help='games each pair plays')
    parser.add_argument('build', nargs='?',
                        default=os.path.join(HERE, '..', 'build', 'release'))
    args = parser.parse_args()
    os.environ['QUENLOW_BUILD_DIR'] = os.path.abspath(args.build)
    import harness  # noqa: E402 (reads the build folder)
    import hosts  # noqa: E402
    harness.DOOR = os.path.join(harness.BUILD, 'examples', 'duel', 'duel')
    if not os.access(harness.DOOR, os.X_OK):
        sys.exit('build the example door first: ' + harness.DOOR)
    bbs = harness.Bbs(None, bbs_type='DOOR32')
    nodes = tempfile.mkdtemp(prefix='quenlow-duel-bench-')
    callers = []
    try:
        for n in (1, 2, 3, 4):
            os.makedirs(os.path.join(bbs.dir, 'NODE%d' % n))
            bbs.write('node%d.cfg' % n, harness.crlf(['DOOR32', 'D:\\NODE%d' % n, '', '', '0']))
            bbs.write('NODE%d/DOOR32.SYS' % n, harness.crlf(
                ['0', '0', '38400', 'Bench BBS', '7', 'Node%d Caller' % n, 'N%d' % n, '50',
                 '600', '1', str(n)]))
        for n in (1, 2, 3, 4):
            h = hosts.InheritedSocketHost(bbs, raw=True, extra_env={'DOOR_NODES': nodes})
            h.start(args=('node%d.cfg' % n,))
            callers.append(Caller(h, b'Node%d Caller' % n))
        for c in callers:  # every lobby lists the three others
            for other in callers:
                if other is not c:
                    c.sees(other.name + b' (node ')
                    c.at = 0
            c.sees(LOBBY)
            c.forget()
        one, two, three, four = callers
        # A lobby numbers the others by node: node 1's "1" is node 2, node 3's "3" is node 4.
        moves_ms, errors = [], []
        started = time.monotonic()
        pairs = [threading.Thread(target=play_pair, args=(one, two, b'1', args.games, moves_ms, errors)),
                 threading.Thread(target=play_pair, args=(three, four, b'3', args.games, moves_ms, errors))]
        for t in pairs:
            t.start()
        for t in pairs:
            t.join()
        took = time.monotonic() - started
        if errors:
            raise errors[0]
        for c in callers:
            c.host.send(b'q')
        codes = [c.host.wait(timeout=30) for c in callers]
        db = sqlite3.connect(os.path.join(bbs.dir, 'duel.db'))
        rows = {r[0]: r[1:] for r in db.execute('SELECT name, wins, losses, draws FROM player')}
        integrity = db.execute('PRAGMA integrity_check').fetchone()[0]
        db.close()
        wins = (args.games + 1) // 2
        draws = args.games // 2
        expected = {'Node1 Caller': (wins, 0, draws), 'Node2 Caller': (0, wins, draws),
                    'Node3 Caller': (wins, 0, draws), 'Node4 Caller': (0, wins, draws)}
        totals = [sum(r[i] for r in rows.values()) for i in range(3)]
        moves_ms.sort()
        p99 = moves_ms[min(len(moves_ms) - 1, int(len(moves_ms) * 0.99))]
        print('games: %d on two pairs at once, %.1f s (%.1f games/s)' %
              (2 * args.games, took, 2 * args.games / took))
        print('a move to the other screen: %d moves, median %.2f ms, p99 %.2f ms, max %.2f ms' %
              (len(moves_ms), statistics.median(moves_ms), p99, moves_ms[-1]))
        print('records: %s; totals wins %d losses %d draws %d; integrity_check %s; exit codes %s' %
              (rows, totals[0], totals[1], totals[2], integrity, codes))
        ok = (rows == expected and totals[0] == totals[1] and totals[2] % 2 == 0 and
              totals[0] + totals[2] // 2 == 2 * args.games and integrity == 'ok' and
              codes == [0, 0, 0, 0])
        print('records add up: %s' % ('yes' if ok else 'NO'))
        return 0 if ok else 1
    finally:
        for c in callers:
            c.host.close()
        bbs.cleanup()
        shutil.rmtree(nodes, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
