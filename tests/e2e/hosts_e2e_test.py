"""End-to-end: the built door under each way a Linux BBS hands a caller to a native door (a
forkpty stdio host, an inherited plain or telnet socket, a connect-back port, a serial line),
each host played by the test. The caller receives exactly the notice, a key ends the door, a
hang-up at the prompt or during output ends it at once, and every terminal is put back."""
import os
import random
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, sfdoors  # noqa: E402

# What an ANSI caller receives for the bundled test notice, and at the end of the door.
NOTICE = (b'\x1b[2J\x1b[H\x1b[1;31mColour notice line one\x1b[0;37;40m\r\n\x1b[0;1;31;40m'
          b'\x1b[0;32mline two\x1b[0;37;40m\r\n\x1b[0;32;40m\x1b[0;1;33;40m\x1b[22;1H<ENTER>')
END = b'\x1b[0;37;40m'
# Anything of the sysop's local screen: the full-screen redraw and the status bar.
SYSOP_SCREEN = [b'Quenlow v1.3', b'[HOME]', b'For Help', b'\x1b[25;1H', b'Time Left', b'\x1b[?25']

# Well inside a host's patience (the first escalation comes after 5 s); the exact figure is
# bench/hangup_bench.py's.
PROMPT_END = 5.0

# The key sequences a terminal sends for the sysop's hot keys, typed by the caller instead.
HOT_KEY_SEQUENCES = [b'\x1bd', b'\x1bD', b'\x1b[H', b'\x1b[1~', b'\x1b[7~', b'\x1bOH',
                     b'\x1bOP', b'\x1bOQ', b'\x1bOR', b'\x1bOS', b'\x1b[11~', b'\x1b[15~',
                     b'\x1b[17~', b'\x1b[18~', b'\x1b[19~', b'\x1b[20~', b'\x1b[21~',
                     b'\x1b[[A', b'\x1b[[E', b'\x1b[1;3D']


def long_notice(lines=60000):
    """A notice far larger than every buffer between the door and a caller who does not read."""
    return b''.join(b'\x1b[1;3%dmNotice line %d of a long notice\r\n' % (i % 8, i)
                    for i in range(lines))


class HostTestBase(unittest.TestCase):
    def setUp(self):
        self.bbs = Bbs(sfdoors(ansi=True))
        self.marker = os.path.join(self.bbs.dir, 'shell-ran')
        shell = os.path.join(self.bbs.dir, 'marker-shell')
        self.bbs.write('marker-shell', ('#!/bin/sh\ntouch "%s"\n' % self.marker).encode())
        os.chmod(shell, 0o755)
        self.env = {'SHELL': shell}
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()

    def start(self, make, **kw):
        h = make(self.bbs, extra_env=self.env, **kw)
        self.hosts.append(h)
        return h.start()

    def assert_no_sysop_screen(self, got, name):
        for text in SYSOP_SCREEN:
            self.assertNotIn(text, got, '%s: the caller got the sysop screen (%r)' % (name, text))


class HandOverTest(HostTestBase):
    def test_the_caller_gets_exactly_the_notice_and_a_key_ends_the_door(self):
        for name, make in hosts.all_hosts():
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
                self.assertEqual(bytes(h.got), NOTICE)
                h.send(b'\r')
                self.assertEqual(h.wait(), 0)
                h.read_to_end()
                self.assertEqual(bytes(h.got), NOTICE + END)
                if h.modes_before is not None:
                    self.assertEqual(h.modes_now(), h.modes_before, 'modes of the %s' % name)
                self.assertFalse(os.path.exists(self.marker))

    def test_a_hang_up_at_the_prompt_ends_the_door_at_once(self):
        for name, make in hosts.all_hosts():
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
                start = time.time()
                h.hang_up()
                self.assertEqual(h.wait(timeout=20), 0)
                self.assertLess(time.time() - start, PROMPT_END)
                self.assert_no_sysop_screen(bytes(h.got), name)

    def test_a_hang_up_during_output_ends_the_door_at_once(self):
        # The caller stops reading; once the door is held by the full buffers, the caller hangs
        # up: the door drops the rest of its output instead of working through it.
        self.bbs.write('NOEC.CLR', long_notice())
        for name, make in hosts.all_hosts():
            with self.subTest(name):
                h = self.start(make, small_buffers=True)
                self.assertTrue(h.read_until(b'Notice line 10 '), bytes(h.got)[-200:])
                self.assertTrue(h.wait_held())  # the buffers are full; the door waits to send
                self.assertIsNone(h.proc.poll(), 'the door ended before the hang-up')
                start = time.time()
                h.hang_up()
                self.assertEqual(h.wait(timeout=20), 0)
                self.assertLess(time.time() - start, PROMPT_END)
                self.assertTrue(bytes(h.got).startswith(b'\x1b[2J\x1b[H\x1b[1;30mNotice line 0 '))
                self.assert_no_sysop_screen(bytes(h.got), name)


class CallerIsNeverTheSysopTest(HostTestBase):
    """Bytes from the caller's line are the caller's keys, whatever they look like: no sequence
    runs the shell, opens chat or acts as a hot key."""

    def test_hot_key_sequences_from_a_pty_caller(self):
        # The pty is also the door's controlling terminal: the one place a caller's bytes could
        # be read as the sysop's keys.
        for seq in HOT_KEY_SEQUENCES:
            with self.subTest(seq):
                h = self.start(hosts.PtyHost)
                self.assertTrue(h.read_until(b'<ENTER>'))
                h.send(seq)
                self.assertEqual(h.wait(), 0)
                h.read_to_end()
                self.assertEqual(bytes(h.got), NOTICE + END)  # the first byte was the key
                self.assertFalse(os.path.exists(self.marker), seq)
                self.assertEqual(h.modes_now(), h.modes_before)

    def test_every_sequence_and_random_bytes_on_every_line(self):
        rnd = random.Random(20261224)
        flood = b''.join(HOT_KEY_SEQUENCES) + bytes(rnd.randrange(256) for _ in range(20000))
        for name, make in hosts.all_hosts():
            with self.subTest(name):
                # Once the door gave a terminal line back, the rest of the flood would be echoed
                # by the line's own (cooked) modes: the line here is set up without echo.
                h = self.start(make, no_echo=True)
                self.assertTrue(h.read_until(b'<ENTER>'))
                h.send(flood)
                self.assertEqual(h.wait(), 0)
                h.read_to_end()
                self.assertEqual(bytes(h.got), NOTICE + END)
                self.assertFalse(os.path.exists(self.marker), name)


class Door32PtyHostTest(HostTestBase):
    """A stdio host that names the caller's pty in DOOR32.SYS (comm type 1, descriptor 0) and
    sets no DOOR_COM1: the console the door took at start is the caller's terminal after all,
    and is given up as soon as the drop file says so."""

    def test_the_caller_named_by_door32_never_gets_the_sysop(self):
        door32 = harness.crlf(['1', '0', '38400', 'Test BBS 1.0', '7', 'John Caller', 'John', '50',
                               '45', '1', '1'])
        for seq in (b'\r', b'\x1bd', b'\x1b[21~'):
            with self.subTest(seq):
                bbs = Bbs(sfdoors(ansi=True), bbs_type='DOOR32')
                bbs.write('DOOR32.SYS', door32)
                h = hosts.PtyHost(bbs, extra_env=self.env)
                h.stdio_line = False
                self.hosts.append(h)
                try:
                    h.start()
                    self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
                    self.assertEqual(bytes(h.got), NOTICE)
                    h.send(seq)
                    self.assertEqual(h.wait(), 0)
                    h.read_to_end()
                    self.assertEqual(bytes(h.got), NOTICE + END)
                    self.assertFalse(os.path.exists(self.marker), seq)
                    self.assertEqual(h.modes_now(), h.modes_before)
                finally:
                    bbs.cleanup()


# ThreadSanitizer runs a program's signal handlers deferred, from its own handler; now and then
# (about one door in fifty here) the door's SIGHUP handler is never run at all, although the
# signal was taken. The one SIGHUP (or SIGTERM) a host sends then misses the door. The debug and
# ASan builds run these tests.
UNDER_TSAN = 'thread' in os.environ.get('QUENLOW_SANITIZE', '')


@unittest.skipIf(UNDER_TSAN, 'ThreadSanitizer can lose an asynchronous signal')
class HostSignalsTest(HostTestBase):
    def test_sighup_then_sigterm_then_sigkill_the_door_ends_at_the_first(self):
        # A stdio host's escalation after the caller left: SIGHUP, 5 s, SIGTERM, 5 s, SIGKILL.
        # The door meets SIGHUP as lost carrier and ends by itself, with code 0.
        for name, make in hosts.all_hosts():
            with self.subTest(name):
                h = self.start(make)
                self.assertTrue(h.read_until(b'<ENTER>'))
                status, seconds, last, stuck = hosts.escalate(h.proc)
                self.assertEqual(status, 0, '%s; the door after SIGHUP:\n%s' % (name, stuck))
                self.assertEqual(last, signal.SIGHUP, name)
                self.assertLess(seconds, PROMPT_END)
                self.assert_no_sysop_screen(bytes(h.got), name)
                if h.modes_before is not None and h.modes_now() is not None:
                    self.assertEqual(h.modes_now(), h.modes_before, 'modes of the %s' % name)

    def test_sigterm_ends_the_door_by_that_signal_with_the_pty_put_back(self):
        h = self.start(hosts.PtyHost)
        self.assertTrue(h.read_until(b'<ENTER>'))
        h.proc.send_signal(signal.SIGTERM)
        self.assertEqual(h.wait(), -signal.SIGTERM)
        self.assertEqual(h.modes_now(), h.modes_before)


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class SysopConsoleTest(HostTestBase):
    """With the sysop's terminal present (tmux) and the caller on a socket, the caller's ESC d
    is a key for the door, never Alt+D."""

    def test_caller_escape_d_is_no_hot_key(self):
        port = harness.free_port()
        env = self.bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port, **self.env)
        door = harness.TmuxDoor(self.bbs, env=env)
        try:
            caller = harness.Caller(port)
            self.assertTrue(caller.wait_for(b'<ENTER>'))
            caller.send(b'\x1bd')
            self.assertEqual(door.exit_code(), 0)
            self.assertFalse(os.path.exists(self.marker))
            self.assertNotIn(b'Your sysop has dropped to DOS', caller.received())
            caller.close()
        finally:
            door.close()

    def test_the_last_picture_stays_whole_on_a_25_row_terminal(self):
        # No line end after the door's last act: on exactly 25 rows nothing scrolls away.
        bbs = Bbs(None)  # no drop file: a start-up error written on row 1
        door = harness.TmuxDoor(bbs, env=bbs.env(), height=25)
        try:
            self.assertEqual(door.exit_code(), 0)
            self.assertIn('SFDOORS.DAT not found!', door.screen()[0])
        finally:
            door.close()
            bbs.cleanup()
        port = harness.free_port()
        door = harness.TmuxDoor(self.bbs, env=self.bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port),
                                height=25)
        try:
            caller = harness.Caller(port)
            self.assertTrue(caller.wait_for(b'<ENTER>'))
            self.assertTrue(door.wait_screen('<ENTER>'))
            caller.send(b'\r')
            self.assertEqual(door.exit_code(), 0)
            screen = door.screen()
            self.assertTrue(screen[21].startswith('<ENTER>'), screen)  # not moved up a row
            self.assertTrue(screen[0].startswith('Colour notice line one'), screen)
            # The cursor is where the shut-down left it: the start of row 24.
            where = door.tmux('display-message', '-p', '-t', 'door', '#{cursor_x},#{cursor_y}')
            self.assertEqual(where.stdout.strip(), '0,23')
            caller.close()
        finally:
            door.close()


if __name__ == '__main__':
    unittest.main()
