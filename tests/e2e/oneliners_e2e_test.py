"""End-to-end: the example one-liner wall door, built as a door author builds it, under a forkpty
stdio host and an inherited socket (plain and telnet), each host played by the test. The wall
appears, a line is added under the caller's name, a plain caller gets no escape sequences (and
the call log the door's own line), a hang-up at the line prompt adds nothing, and two nodes adding at the same moment lose and tear
nothing; under a file-size limit a line that does not fit fails and the door ends as usual."""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, caller_text, crlf, sfdoors  # noqa: E402

ONELINERS = os.path.join(harness.BUILD, 'examples', 'oneliners', 'oneliners')
WALL = 'ONELINER.TXT'
PROMPT = b'Add a one-liner? [y/N] '
LINE_PROMPT = b'> '
DONE = b'Press any key to return to the BBS.'

# The hand-overs the example is run under.
HOSTS = [
    ('pty', hosts.PtyHost),
    ('fd-raw', lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=True, **kw)),
    ('fd-telnet', lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=False, **kw)),
]



class OneLinerTestBase(unittest.TestCase):
    def setUp(self):
        harness.use_door(self, ONELINERS)
        self.bbs = Bbs(sfdoors(name='John Caller', ansi=True, minutes=45))
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()

    def start(self, make, args=('quenlow.cfg',), **kw):
        h = make(self.bbs, **kw)
        self.hosts.append(h)
        return h.start(args=args)

    def wall_lines(self):
        path = os.path.join(self.bbs.dir, WALL)
        if not os.path.exists(path):
            return []
        with open(path, 'rb') as f:
            # CR LF line ends, as the door's other text files; lines are told apart by the LF.
            return [line.rstrip(b'\r') for line in f.read().split(b'\n')[:-1]]

    def write_wall(self, lines):
        self.bbs.write(WALL, b''.join(line + b'\n' for line in lines))


class WallTest(OneLinerTestBase):
    def test_the_wall_appears_and_a_line_is_added_under_every_host(self):
        old = [b'Caller %d: line number %d' % (i, i) for i in range(12)]
        for name, make in HOSTS:
            with self.subTest(name):
                self.write_wall(old)
                h = self.start(make)
                self.assertTrue(h.read_until(PROMPT), bytes(h.got))
                shown = caller_text(h.got)
                self.assertIn(b'The One-Liner Wall', shown)
                self.assertIn(b'You have 45 minutes left.', shown)
                for i in range(12):
                    # The last ten, oldest first; the two before them not.
                    line = b'Caller %d: line number %d\r\n' % (i, i)
                    self.assertEqual(line in shown, i >= 2, line)
                self.assertLess(shown.index(b'line number 2\r'), shown.index(b'line number 11\r'))
                self.assertIn(b'\x1b[', bytes(h.got), 'an ANSI caller gets colour')
                h.send(b'y')
                self.assertTrue(h.read_until(LINE_PROMPT), bytes(h.got)[-200:])
                h.send(b'Hello from %s\r' % name.encode())
                self.assertTrue(h.read_until(DONE), bytes(h.got)[-400:])
                again = caller_text(h.got).rsplit(b'The One-Liner Wall', 1)[1]
                self.assertIn(b'John Caller: Hello from %s\r\n' % name.encode(), again)
                self.assertNotIn(b'line number 2\r', again)
                h.send(b'\r')
                self.assertEqual(h.wait(), 0)
                self.assertEqual(self.wall_lines(), old + [b'John Caller: Hello from %s' % name.encode()])

    def test_no_answers_no_and_a_missing_file_is_an_empty_wall(self):
        for name, make in HOSTS:
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(PROMPT), bytes(h.got))
                self.assertIn(b'Nobody has written on the wall yet', caller_text(h.got))
                h.send(b'\r')  # Enter is the default: no
                self.assertEqual(h.wait(), 0)
                self.assertEqual(self.wall_lines(), [])
                self.assertFalse(os.path.exists(os.path.join(self.bbs.dir, WALL)))

    def test_a_plain_caller_gets_no_escape_sequences(self):
        self.bbs.write('SFDOORS.DAT', sfdoors(name='Plain Caller', ansi=False))
        log = os.path.join(self.bbs.dir, 'call.log')
        h = self.start(HOSTS[1][1], extra_env={'DOOR_LOG': log})
        self.assertTrue(h.read_until(PROMPT), bytes(h.got))
        h.send(b'y')
        self.assertTrue(h.read_until(LINE_PROMPT))
        h.send(b'Plain text only\r')
        self.assertTrue(h.read_until(DONE), bytes(h.got)[-400:])
        h.send(b'\r')
        self.assertEqual(h.wait(), 0)
        h.read_to_end()
        self.assertTrue(harness.no_control_sequences(bytes(h.got)), bytes(h.got))
        self.assertIn(b'Plain Caller: Plain text only\r\n', bytes(h.got))
        self.assertIn(b'-' * 60, bytes(h.got))
        self.assertEqual(self.wall_lines(), [b'Plain Caller: Plain text only'])
        with open(log, 'rb') as f:
            self.assertIn(b': door: a one-liner added\n', f.read())

    def test_a_hang_up_at_the_line_prompt_adds_nothing(self):
        for name, make in HOSTS:
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(PROMPT))
                h.send(b'y')
                self.assertTrue(h.read_until(LINE_PROMPT))
                h.send(b'half a line')
                self.assertTrue(h.read_until(b'half a line'))
                h.hang_up()
                self.assertEqual(h.wait(timeout=20), 0)
                self.assertEqual(self.wall_lines(), [])


    def test_the_last_key_is_waited_for_after_a_line_ended_by_cr_lf_or_cr_nul(self):
        """A terminal that ends the typed line with CR LF (a raw line's Enter) or CR NUL (a
        telnet client's, passed through by a host) sends one byte more than the line takes: it
        is not the caller's answer to the key prompt after it. The door still waits for a key,
        so a hang-up there ends the call as a lost carrier, not as the door's normal end."""
        every_line = HOSTS + [('stdio-socket', hosts.StdioSocketHost),
                              ('connect', hosts.ConnectBackHost), ('serial', hosts.SerialHost)]
        for name, make in every_line:
            for end in (b'\r\n', b'\r\x00'):
                with self.subTest(name, end=end):
                    log = os.path.join(self.bbs.dir, 'call-%s-%d.log' % (name, end[1]))
                    h = self.start(make, extra_env={'DOOR_LOG': log})
                    self.assertTrue(h.read_until(PROMPT), bytes(h.got))
                    h.send(b'y')
                    self.assertTrue(h.read_until(LINE_PROMPT), bytes(h.got)[-200:])
                    h.send(b'Ended by %r' % end + end)
                    self.assertTrue(h.read_until(DONE), bytes(h.got)[-400:])
                    h.hang_up()
                    self.assertEqual(h.wait(timeout=20), 0)
                    with open(log, 'rb') as f:
                        text = f.read()
                    self.assertIn(b'carrier lost', text)
                    self.assertNotIn(b'normal end', text)

    def test_help_and_version_name_the_door(self):
        version = subprocess.run([ONELINERS, '--version'], capture_output=True, text=True)
        self.assertEqual((version.returncode, version.stdout), (0, 'oneliners 1.0\n'))
        usage = subprocess.run([ONELINERS, '--help'], capture_output=True, text=True).stdout
        self.assertTrue(usage.startswith('usage: oneliners CONFIG [/L | IRQ]\n'), usage)
        self.assertIn('Shows the last ten one-liners of ONELINER.TXT', usage)


@unittest.skipUnless(harness.TMUX and shutil.which('prlimit'), 'needs tmux and prlimit')
class FileSizeLimitTest(OneLinerTestBase):
    """The door under a file-size limit (ulimit -f, LimitFSIZE=), put on the running door with
    prlimit: a line that does not fit fails with the reason, the wall is left as it was (no torn
    record), the call log's end line is written, the door ends with its own exit code and the
    sysop's terminal is back in its normal mode."""

    def tearDown(self):
        if getattr(self, 'caller', None):
            self.caller.close()
        if getattr(self, 'door', None):
            self.door.close()
        super().tearDown()

    def test_a_line_past_the_limit_fails_and_the_door_ends_as_usual(self):
        wall = b''.join(b'Caller %d: an older line\r\n' % i for i in range(200))
        wall += b'Bob: no line end'
        self.bbs.write(WALL, wall)
        log = os.path.join(self.bbs.dir, 'call.log')
        port = harness.free_port()
        self.door = harness.TmuxDoor(self.bbs, env=self.bbs.env(
            DOOR_COM1='listen:127.0.0.1:%d' % port, DOOR_LOG=log))
        self.caller = harness.Caller(port)
        self.assertTrue(self.caller.wait_for(PROMPT), self.caller.received())
        pane = self.door.pane_pid()
        self.assertIsNotNone(pane)
        self.assertTrue(harness.wait_until(lambda: harness.children(pane)), 'no door process')
        door_pid = harness.children(pane)[0]
        limit = len(wall) + 20  # the log is far smaller: its end line fits
        self.assertLess(os.path.getsize(log) + 200, limit)
        subprocess.run(['prlimit', '--pid', str(door_pid), '--fsize=%d:%d' % (limit, limit)],
                       check=True)
        self.caller.send(b'y')
        self.assertTrue(self.caller.wait_for(LINE_PROMPT), self.caller.received()[-200:])
        self.caller.send(b'A line far too long for what the limit leaves\r')
        self.assertTrue(self.caller.wait_for(DONE), self.caller.received()[-400:])
        self.assertIn(b'Your line could not be added: cannot append to ONELINER.TXT: File too large',
                      caller_text(self.caller.received()))
        self.caller.send(b'\r')
        self.assertEqual(self.door.exit_code(timeout=20), 0)
        with open(os.path.join(self.bbs.dir, WALL), 'rb') as f:
            self.assertEqual(f.read(), wall)
        with open(log, 'rb') as f:
            self.assertIn(b': end: ', f.read())
        tty = self.door.tmux('display-message', '-p', '-t', 'door', '#{pane_tty}').stdout.strip()
        stty = subprocess.run(['stty', '-a', '-F', tty], capture_output=True, text=True).stdout
        self.assertIn(' icanon', stty)


class TwoNodesTest(OneLinerTestBase):
    """Two nodes in the same door directory, each with its own drop file, add their lines at the
    same moment, a hundred times: every line lands once, whole."""

    ROUNDS = 100

    def node(self, n):
        os.makedirs(os.path.join(self.bbs.dir, 'NODE%d' % n), exist_ok=True)
        self.bbs.write('node%d.cfg' % n, crlf(['SF', 'D:\\NODE%d' % n, '', '', '0']))
        self.bbs.write('NODE%d/SFDOORS.DAT' % n, sfdoors(name='Node%d Caller' % n))

    def text(self, n, r):
        # 70 characters, the longest line, so that a torn write would show.
        return (b'round %03d from node %d ' % (r, n)).ljust(70, b'0123456789'[n:n + 1])

    def test_two_nodes_at_the_same_moment_lose_and_tear_nothing(self):
        self.node(1)
        self.node(2)
        make = HOSTS[1][1]
        for r in range(self.ROUNDS):
            pair = [self.start(make, args=('node%d.cfg' % n,)) for n in (1, 2)]
            for h in pair:
                self.assertTrue(h.read_until(PROMPT), bytes(h.got))
                h.send(b'y')
            for h in pair:
                self.assertTrue(h.read_until(LINE_PROMPT), bytes(h.got)[-200:])
                h.send(self.text(pair.index(h) + 1, r)[:-1])
            for h in pair:  # the last key of both lines, then both Enters, as close as can be
                h.send(self.text(pair.index(h) + 1, r)[-1:])
                self.assertTrue(h.read_until(self.text(pair.index(h) + 1, r)), bytes(h.got)[-200:])
            for h in pair:
                h.send(b'\r')
            for h in pair:
                self.assertTrue(h.read_until(DONE), bytes(h.got)[-400:])
                h.send(b'\r')
                self.assertEqual(h.wait(), 0)
                h.close()
            self.hosts = []
        expected = sorted(b'Node%d Caller: ' % n + self.text(n, r)
                          for r in range(self.ROUNDS) for n in (1, 2))
        self.assertEqual(sorted(self.wall_lines()), expected)
        # Every round's two lines before the next round's.
        rounds = [int(line.split(b'round ')[1][:3]) for line in self.wall_lines()]
        self.assertEqual(rounds, sorted(rounds))


if __name__ == '__main__':
    unittest.main()
