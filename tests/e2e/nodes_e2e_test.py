"""End-to-end: two real doors on two nodes of the same door (the test door node_chat_door), each
handed its caller as a Linux BBS does (an inherited plain socket, an inherited telnet socket),
exchange lines through node messages: each lists the other online, sees the other come, and
sees every line the other sends, in order. A node killed drops off the other's list."""
import os
import signal
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs  # noqa: E402

NODE_CHAT = os.path.join(harness.BUILD, 'tests', 'node_chat_door')
LINES = 20

HANDOVERS = [
    lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=True, **kw),
    lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=False, **kw),
]



class NodeMessagesTest(unittest.TestCase):
    def setUp(self):
        harness.use_door(self, NODE_CHAT)
        self.bbs = Bbs(None, bbs_type='DOOR32')
        self.folder = tempfile.mkdtemp(prefix='quenlow-nodes-')
        harness.write_two_nodes(self.bbs, ansi=False)
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, n):
        h = HANDOVERS[n - 1](self.bbs, extra_env={'DOOR_NODES': self.folder + '/game'})
        self.hosts.append(h)
        h.start(args=('node%d.cfg' % n,))
        self.assertTrue(h.read_until(b'READY'), bytes(h.got))
        return h

    def test_two_nodes_see_each_other_and_each_others_lines_in_order(self):
        one = self.start(1)
        self.assertIn(b'ONLINE: 1=Node1 Caller\r\n', bytes(one.got))
        two = self.start(2)
        self.assertIn(b'ONLINE: 1=Node1 Caller 2=Node2 Caller\r\n', bytes(two.got))
        self.assertTrue(one.read_until(b'MSG 2: Node2 Caller has entered the realm\r\n'),
                        bytes(one.got)[-300:])
        # Both type at once; each line is sent as its Enter arrives.
        for i in range(LINES):
            one.send(b'one %02d\r' % i)
            two.send(b'two %02d\r' % i)
        for h, mine, other, theirs in ((one, b'one', 2, b'two'), (two, b'two', 1, b'one')):
            for marker in (b'MSG %d: %s %02d\r\n' % (other, theirs, LINES - 1),
                           b'SENT 1: %s %02d\r\n' % (mine, LINES - 1)):
                self.assertTrue(h.read_until(marker), bytes(h.got)[-300:])
        for h, mine, theirs, other in ((one, b'one', b'two', 2), (two, b'two', b'one', 1)):
            got = bytes(h.got)
            shown = [got.index(b'MSG %d: %s %02d\r\n' % (other, theirs, i)) for i in range(LINES)]
            self.assertEqual(shown, sorted(shown))  # in the order sent
            for i in range(LINES):
                self.assertIn(b'SENT 1: %s %02d\r\n' % (mine, i), got)
        # Node 2 killed outright: gone from node 1's list at once.
        os.killpg(two.proc.pid, signal.SIGKILL)
        two.proc.wait(timeout=10)
        one.send(b'/who\r')
        self.assertTrue(one.read_until(b'ONLINE: 1=Node1 Caller\r\n'), bytes(one.got)[-300:])
        one.send(b'/quit\r')
        self.assertTrue(one.read_until(b'BYE'), bytes(one.got)[-300:])
        self.assertEqual(one.wait(), 0)


if __name__ == '__main__':
    unittest.main()
