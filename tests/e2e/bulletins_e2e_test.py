"""End-to-end: the example bulletin reader door, built as a door author builds it, under a forkpty
stdio host and an inherited telnet socket, each host played by the test. The caller moves the
light bar with the escape sequences a terminal sends for its arrow keys, reads the bulletin
picked, pages through a long one, and leaves with Q."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, caller_text, sfdoors  # noqa: E402

BULLETINS = os.path.join(harness.BUILD, 'examples', 'bulletins', 'bulletins')
HELP = b'Arrows move, Enter reads, Q leaves.'
BACK = b'Press any key for the menu.'
PAGE_PROMPT = b'<S>top, <N>onstop, <ENTER> to continue'
DOWN, UP = b'\x1b[B', b'\x1b[A'

# The hand-overs the example is run under.
HOSTS = [
    ('pty', hosts.PtyHost),
    ('fd-raw', lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=True, **kw)),
    ('fd-telnet', lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=False, **kw)),
    ('stdio-socket', hosts.StdioSocketHost),
    ('connect', hosts.ConnectBackHost),
    ('serial', hosts.SerialHost),
]



class BulletinsTest(unittest.TestCase):
    def setUp(self):
        harness.use_door(self, BULLETINS)
        self.bbs = Bbs(sfdoors(name='John Caller', ansi=True, minutes=45))
        self.bbs.write('EVENTS.ASC', b'Events: a party on Friday.\r\n')
        self.bbs.write('news.ans', b'\x1b[1;33mNews: a new door!\x1b[0m\r\n')
        self.bbs.write('Rules.asc', b''.join(b'Rule number %d\r\n' % i for i in range(1, 41)))
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()

    def start(self, make):
        h = make(self.bbs)
        self.hosts.append(h)
        return h.start()

    def press_for_the_menu(self, h, key):
        """Sends key at the prompt after a bulletin and reads up to the menu drawn again."""
        h.got = bytearray()  # what was read so far is done with
        h.send(key)
        self.assertTrue(h.read_until(HELP), bytes(h.got)[-400:])

    def test_a_caller_picks_a_bulletin_with_the_arrow_keys_reads_it_and_leaves(self):
        for name, make in HOSTS:
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(HELP), bytes(h.got))
                menu = caller_text(h.got)
                for title in (b'EVENTS.ASC', b'news.ans', b'Rules.asc'):
                    self.assertIn(title, menu)
                self.assertIn(b'45 minutes left.', menu)
                # Down twice and up once: the bar on the second bulletin.
                h.send(DOWN)
                h.send(DOWN)
                h.send(UP)
                h.send(b'\r')
                self.assertTrue(h.read_until(BACK), bytes(h.got)[-400:])
                self.assertIn(b'\x1b[1;33mNews: a new door!', bytes(h.got), 'the ANSI as drawn')
                self.assertNotIn(b'Events: a party', caller_text(h.got))
                self.press_for_the_menu(h, b' ')
                h.send(b'q')
                self.assertEqual(h.wait(), 0)

    def test_a_long_bulletin_is_paged(self):
        for name, make in HOSTS:
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(HELP), bytes(h.got))
                h.send(DOWN + DOWN + b'\r')  # the third: 40 rules, two pages
                self.assertTrue(h.read_until(PAGE_PROMPT), bytes(h.got)[-400:])
                shown = caller_text(h.got)
                self.assertIn(b'Rule number 22\r\n', shown)
                self.assertNotIn(b'Rule number 23\r\n', shown)
                h.send(b'\r')
                self.assertTrue(h.read_until(BACK), bytes(h.got)[-400:])
                self.assertIn(b'Rule number 40\r\n', caller_text(h.got))
                self.press_for_the_menu(h, b'x')
                h.send(b'Q')
                self.assertEqual(h.wait(), 0)


if __name__ == '__main__':
    unittest.main()
