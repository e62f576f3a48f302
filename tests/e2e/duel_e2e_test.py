"""End-to-end: the example duel door, built as a door author builds it, on two nodes: node 1's
caller under a forkpty stdio host, node 2's on an inherited telnet socket, each host played by
the test. They challenge each other and play scripted games to a win, a draw and a hang-up
(a reset socket, and a node killed outright): each sees the other's moves in order, the caller
left behind is told and wins, and the door's records show every result."""
import os
import signal
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs  # noqa: E402

DUEL = os.path.join(harness.BUILD, 'examples', 'duel', 'duel')
LOBBY = b'A number challenges that caller; Q leaves.'
DEADLINE = 60  # generous: a busy machine, a sanitizer build



class Caller:
    """One node's caller: what the door sent so far, read on from the last thing looked for."""

    def __init__(self, host):
        self.host, self.at = host, 0

    def sees(self, marker, timeout=DEADLINE):
        """Reads until marker comes after what was seen before; then on from its end."""
        end = time.time() + timeout
        while time.time() < end:
            at = harness.strip_telnet(bytes(self.host.got)).find(marker, self.at)
            if at >= 0:
                self.at = at + len(marker)
                return True
            data = self.host._recv(0.1)
            if data is None:
                break
            self.host.got += data
        raise AssertionError('%r never came; the end of what came: %r' %
                             (marker, harness.strip_telnet(bytes(self.host.got))[-400:]))

    def listed_last(self, text):
        """Whether the last lobby drawn before what was seen lists text."""
        seen = harness.strip_telnet(bytes(self.host.got))[:self.at]
        return text in seen[seen.rfind(b'Callers online:'):]

    def types(self, keys):
        self.host.send(keys)


class DuelTest(unittest.TestCase):
    def setUp(self):
        harness.use_door(self, DUEL)
        self.bbs = Bbs(None, bbs_type='DOOR32')
        self.folder = tempfile.mkdtemp(prefix='quenlow-duel-')
        harness.write_two_nodes(self.bbs, ansi=True)
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_node1(self):
        """Under a stdio host, the nodes' folder named with the door's option."""
        h = hosts.PtyHost(self.bbs)
        self.hosts.append(h)
        h.start(args=('node1.cfg', '--nodes=' + self.folder))
        return Caller(h)

    def start_node2(self):
        """On a telnet socket, the nodes' folder named by the sysop (DOOR_NODES)."""
        h = hosts.InheritedSocketHost(self.bbs, raw=False, extra_env={'DOOR_NODES': self.folder})
        self.hosts.append(h)
        h.start(args=('node2.cfg',))
        return Caller(h)

    def records(self):
        db = sqlite3.connect(os.path.join(self.bbs.dir, 'duel.db'))
        try:
            return {row[0]: row[1:] for row in
                    db.execute('SELECT name, wins, losses, draws FROM player')}
        finally:
            db.close()

    def challenge(self, x, o, o_name):
        """x challenges o from the lobby (the only other caller, number 1); o accepts."""
        if not x.listed_last(o_name + b' (node '):  # the lobby is drawn again as o comes
            x.sees(o_name + b' (node ')
            x.sees(LOBBY)
        x.types(b'1')
        o.sees(b'challenges you! Play? [Y/N]')
        o.types(b'y')
        x.sees(b'Your move (X)')
        o.sees(b"'s move...")

    def play(self, x, o, x_name, o_name, squares):
        """Moves by turns, X first; each one seen by the other node, in order, before its own."""
        movers = [(x, o, x_name), (o, x, o_name)]
        for i, square in enumerate(squares):
            me, other, my_name = movers[i % 2]
            me.types(b'%d' % square)
            other.sees(my_name + b' took square %d.' % square)

    def back_to_lobby(self, *callers):
        for c in callers:
            c.sees(b'Press a key for the lobby.')
            c.types(b' ')
        for c in callers:
            c.sees(LOBBY)

    def test_a_win_a_draw_and_a_hang_up_each_seen_by_both_and_recorded(self):
        one = self.start_node1()
        one.sees(LOBBY)
        two = self.start_node2()
        n1, n2 = b'Node1 Caller', b'Node2 Caller'
        two.sees(LOBBY)
        # A win: node 1 plays X down the diagonal 3-5-7.
        self.challenge(one, two, n2)
        self.play(one, two, n1, n2, [5, 1, 3, 2, 7])
        one.sees(b'You win!')
        two.sees(b'You lose.')
        self.back_to_lobby(one, two)
        self.assertEqual(self.records(), {'Node1 Caller': (1, 0, 0), 'Node2 Caller': (0, 1, 0)})
        # A draw: node 2 challenges and plays X; nobody holds a line.
        self.challenge(two, one, n1)
        self.play(two, one, n2, n1, [1, 2, 3, 5, 4, 6, 8, 7, 9])
        one.sees(b'A draw!')
        two.sees(b'A draw!')
        self.back_to_lobby(one, two)
        self.assertEqual(self.records(), {'Node1 Caller': (1, 0, 1), 'Node2 Caller': (0, 1, 1)})
        # A hang-up: node 2's caller drops the line in the middle of a game; node 1 is told.
        self.challenge(one, two, n2)
        self.play(one, two, n1, n2, [5, 1])
        two.host.hang_up()
        self.assertEqual(two.host.wait(timeout=DEADLINE), 0)
        one.sees(b'Your opponent left: you win!')
        self.back_to_lobby(one)
        self.assertEqual(self.records(), {'Node1 Caller': (2, 0, 1), 'Node2 Caller': (0, 2, 1)})
        # Cut off: node 2 comes back and is killed outright in a game; node 1 sees it gone.
        two = self.start_node2()
        two.sees(LOBBY)
        self.challenge(two, one, n1)
        self.play(two, one, n2, n1, [5])
        os.killpg(two.host.proc.pid, signal.SIGKILL)
        two.host.proc.wait(timeout=DEADLINE)
        one.sees(b'Your opponent was cut off: you win!')
        self.back_to_lobby(one)
        self.assertEqual(self.records(), {'Node1 Caller': (3, 0, 1), 'Node2 Caller': (0, 3, 1)})
        one.types(b'q')
        self.assertEqual(one.host.wait(timeout=DEADLINE), 0)


if __name__ == '__main__':
    unittest.main()
