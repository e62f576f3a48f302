"""End-to-end: the built door as a sysop runs it, the caller on loopback TCP."""
import os
import re
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Bbs, Caller, TmuxDoor, sfdoors, free_port  # noqa: E402


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class NoticeTest(unittest.TestCase):
    def start(self, drop, args=('quenlow.cfg',), caller=True, notice=None, **env):
        self.bbs = Bbs(drop)
        if notice is not None:
            self.bbs.write('NOEC.CLR', notice)
        self.port = free_port()
        if caller:
            env['DOOR_COM1'] = 'listen:127.0.0.1:%d' % self.port
        self.door = TmuxDoor(self.bbs, args, self.bbs.env(**env))
        self.caller = Caller(self.port) if caller else None

    def tearDown(self):
        if getattr(self, 'caller', None):
            self.caller.close()
        if getattr(self, 'door', None):
            self.door.close()
        if getattr(self, 'bbs', None):
            self.bbs.cleanup()

    def test_ansi_caller_sees_colour_notice_and_yellow_enter_prompt(self):
        self.start(sfdoors(ansi=True))
        self.assertTrue(self.caller.wait_for(b'<ENTER>'), self.caller.received())
        got = self.caller.received()
        self.assertIn(b'\x1b[2J\x1b[H', got)  # the screen clear, homing the cursor, first
        self.assertIn(b'\x1b[1;31mColour notice line one', got)
        self.assertIn(b'\x1b[0;1;33;40m\x1b[22;1H<ENTER>', got)
        self.assertNotIn(b'Plain notice', got)
        # The local screen shows the same, with the status bar below.
        self.assertTrue(self.door.wait_screen('<ENTER>'))
        screen = self.door.screen()
        self.assertTrue(screen[21].startswith('<ENTER>'), screen)
        self.assertIn('John Caller', screen[23])
        self.assertIn('Quenlow v1.3', screen[23])
        self.assertIn('(19200)', screen[24])
        coloured = self.door.screen(escapes=True)[21]
        self.assertRegex(coloured, r'\x1b\[[0-9;]*(33|93)[0-9;]*m<ENTER>')
        # A key from the caller ends the door: exit code 0, the line closed, rows 24 and 25 blank.
        self.caller.send(b'\r')
        self.assertEqual(self.door.exit_code(), 0)
        self.assertTrue(self.caller.closed_by_door())
        screen = self.door.screen()
        self.assertEqual(screen[23].strip(), '')
        self.assertEqual(screen[24].strip(), '')

    def test_caller_without_ansi_gets_plain_notice_without_any_sequence(self):
        self.start(sfdoors(ansi=False))
        self.assertTrue(self.caller.wait_for(b'<ENTER>'), self.caller.received())
        got = self.caller.received()
        self.assertIn(b'Plain notice line one\r\nline two\r\n<ENTER>', got)
        self.assertNotIn(b'\x1b', got)
        self.assertTrue(got.startswith(b'\x0c'))  # the screen clear is a form feed
        self.caller.send(b'x')
        self.assertEqual(self.door.exit_code(), 0)

    def test_a_nonstandard_irq_on_the_command_line_still_receives(self):
        self.start(sfdoors(ansi=True), args=('quenlow.cfg', '10'))
        self.assertTrue(self.caller.wait_for(b'<ENTER>'), self.caller.received())
        self.caller.send(b'\r')
        self.assertEqual(self.door.exit_code(), 0)

    def test_error_correcting_link_sees_only_a_cleared_screen(self):
        self.start(sfdoors(line21='TRUE'))
        self.assertEqual(self.door.exit_code(), 0)
        self.caller.closed_by_door()
        self.assertEqual(self.caller.received(), b'\x1b[2J\x1b[H\x1b[0;37;40m')

    def test_local_logon_asks_for_a_name_and_shows_nothing(self):
        self.start(sfdoors(), args=('quenlow.cfg', '/l'), caller=False)
        self.assertTrue(self.door.wait_screen('Please enter your name:'))
        self.door.keys('Enter')  # an empty name asks again
        self.door.keys('Sysop Sam', 'Enter')
        self.assertEqual(self.door.exit_code(), 0)
        screen = self.door.screen()
        self.assertEqual([line.strip() for line in screen[:25]], [''] * 25)

    def hang_up(self):
        linger = b'\x01\x00\x00\x00\x00\x00\x00\x00'  # on, 0 s: a reset
        self.caller.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
        self.caller.close()
        self.caller = None

    def assert_ended_by_carrier(self):
        self.assertEqual(self.door.exit_code(timeout=20), 0)
        self.assertTrue(self.door.wait_screen('Loss of Carrier Detected!  Returning to BBS!'))
        # The sysop's terminal is back in its normal mode: the shell behind the door echoes.
        self.assertIn('icanon', self.stty_after())

    def test_hang_up_during_the_notice_ends_with_the_carrier_message(self):
        # A notice far larger than the socket buffers: the caller reads the start of it, stops
        # reading, and hangs up while the door is still sending.
        long_notice = b''.join(b'\x1b[1;3%dmNotice line %d of a long notice\r\n' % (i % 8, i)
                               for i in range(60000))
        self.start(sfdoors(ansi=True), notice=long_notice)
        self.assertTrue(self.caller.wait_for(b'Notice line 10 '))
        self.hang_up()
        self.assert_ended_by_carrier()

    def test_hang_up_at_the_prompt_ends_with_the_carrier_message(self):
        self.start(sfdoors(ansi=True))
        self.assertTrue(self.caller.wait_for(b'<ENTER>'))
        self.hang_up()
        self.assert_ended_by_carrier()

    def stty_after(self):
        pane_tty = self.door.tmux('display-message', '-p', '-t', 'door', '#{pane_tty}').stdout.strip()
        return subprocess.run(['stty', '-a', '-F', pane_tty], capture_output=True, text=True).stdout.replace('-icanon', '')

    def shell_answers(self, command, answer, timeout=15):
        """Types the command into the sysop's shell until its answer shows: keys typed before the
        shell reads its terminal may be lost."""
        end = time.time() + timeout
        while time.time() < end:
            self.door.keys(command, 'Enter')
            if self.door.wait_screen(answer, timeout=2):
                return True
        return False

    def door_shell_runs(self, program):
        """Whether a process named program runs under the door (the pane's shell's child)."""
        pane = self.door.pane_pid()
        todo = harness.children(harness.children(pane)[0]) if pane and harness.children(pane) else []
        while todo:
            pid = todo.pop()
            try:
                with open('/proc/%d/comm' % pid) as f:
                    if f.read().strip() == program:
                        return True
            except OSError:
                pass
            todo += harness.children(pid)
        return False

    def test_sysop_hot_keys(self):
        self.start(sfdoors(ansi=True, minutes=45))
        self.assertTrue(self.caller.wait_for(b'<ENTER>'))
        self.assertTrue(self.door.wait_screen('Time Left : 45'))
        self.door.keys('F7')
        self.assertTrue(self.door.wait_screen('Time Left : 50'))
        self.door.keys('Home')
        self.assertTrue(self.door.wait_screen('[F9] Quit Door'))
        self.door.keys('Home')
        self.assertTrue(self.door.wait_screen('[HOME] For Help'))
        # Chat: the sysop types, the caller sees it; Esc ends the chat and repaints.
        self.door.keys('F10')
        self.assertTrue(self.caller.wait_for(b' Chat Mode '))
        self.door.keys('Hello caller')
        self.assertTrue(self.caller.wait_for(b'Hello caller'))
        self.assertTrue(self.door.wait_screen('Hello caller'))
        self.door.keys('Escape')
        # The chat is over once its screen has gone and the notice is back.
        self.assertTrue(self.door.wait_screen_without(' Chat Mode '))
        self.assertTrue(self.door.wait_screen('<ENTER>'))
        # Alt+D: the caller is told, the sysop gets a shell; exit comes back.
        self.door.keys('M-d')
        self.assertTrue(self.caller.wait_for(b'Your sysop has dropped to DOS.....'))
        self.assertTrue(self.shell_answers('echo shell-was-here', 'shell-was-here'))
        # Ctrl-C in the shell is the shell's: the door stays, and so does the shell.
        self.door.keys('sleep 30', 'Enter')
        self.assertTrue(harness.wait_until(lambda: self.door_shell_runs('sleep')))
        self.door.keys('C-c')
        self.assertTrue(harness.wait_until(lambda: not self.door_shell_runs('sleep')))
        self.assertTrue(self.shell_answers('echo after-ctrl-c', 'after-ctrl-c'))
        self.assertIsNone(self.door.exit_code(timeout=0))
        self.door.keys('exit', 'Enter')
        self.assertTrue(self.door.wait_screen('Quenlow v1.3'))
        self.assertTrue(self.door.wait_screen('<ENTER>'))
        # F9 ends the door at once, without a word to the caller.
        before = len(self.caller.received())
        self.door.keys('F9')
        self.assertEqual(self.door.exit_code(), 0)
        self.caller.closed_by_door()
        self.assertNotIn(b'expired', self.caller.received()[before:])


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class StartupErrorTest(unittest.TestCase):
    """Every start-up error reaches the local console; the caller sees nothing."""

    CASES = [
        ('no parameter', (), {}, 'ERROR: Config file name not specified on command line!'),
        ('missing config', ('nothere.cfg',), {}, "ERROR: Unable to open file 'nothere.cfg'!"),
        ('bad type', ('quenlow.cfg',), {'quenlow.cfg': b'XYZ\r\nD:\\\r\n\r\n\r\n0\r\n'},
         "Error in configuration--invalid BBS type 'XYZ'!"),
        ('bad number', ('quenlow.cfg',), {'quenlow.cfg': b'SF\r\nD:\\\r\n\r\n\r\nFAST\r\n'},
         "Error in configuration file 'quenlow.cfg'!"),
        ('no drop file', ('quenlow.cfg',), {}, 'SFDOORS.DAT not found!'),
        ('bad irq', ('quenlow.cfg', '16'), {'SFDOORS.DAT': sfdoors()}, 'ERROR: Invalid Nonstandard IRQ!'),
        ('bad drop number', ('quenlow.cfg',), {'SFDOORS.DAT': sfdoors(rate='19200,')},
         'ERROR reading from file: '),
        ('no DOOR.SYS', ('quenlow.cfg',), {'quenlow.cfg': b'GAP\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'DOOR.SYS not found!'),
        ('bad DOOR.SYS', ('quenlow.cfg',), {'quenlow.cfg': b'GAP\r\nD:\\\r\n\r\n\r\n0\r\n',
                                           'DOOR.SYS': b'COM1:\r\n2400,\r\n'},
         'ERROR: Could not read from file: '),
        ('no DORINFO1.DEF', ('quenlow.cfg',), {'quenlow.cfg': b'RBBS\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'DORINFO1.DEF not found!'),
        ('no CALLINFO.BBS', ('quenlow.cfg',), {'quenlow.cfg': b'WC\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'CALLINFO.BBS not found!'),
        ('no PCBOARD.SYS', ('quenlow.cfg',), {'quenlow.cfg': b'PCB\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'PCBOARD.SYS not found!'),
        ('no USERS', ('quenlow.cfg',), {'quenlow.cfg': b'PCB\r\nD:\\\r\n\r\n\r\n0\r\n',
                                       'PCBOARD.SYS': b' ' * 128},
         'USERS not found!'),
        ('no CHAIN.TXT', ('quenlow.cfg',), {'quenlow.cfg': b'WWIV\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'CHAIN.TXT not found!'),
        ('no TRIBBS.SYS', ('quenlow.cfg',), {'quenlow.cfg': b'TRIBBS\r\nD:\\\r\n\r\n\r\n0\r\n'},
         'TRIBBS.SYS not found!'),
    ]

    def test_start_up_errors(self):
        for name, args, files, message in self.CASES:
            with self.subTest(name):
                bbs = Bbs(None)
                for fname, data in files.items():
                    bbs.write(fname, data)
                port = free_port()
                door = TmuxDoor(bbs, args, bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port))
                try:
                    caller = Caller(port)
                    self.assertTrue(door.wait_screen(message), '\n'.join(door.screen()))
                    self.assertEqual(door.exit_code(), 0)
                    caller.closed_by_door()
                    self.assertEqual(caller.received(), b'')
                    caller.close()
                finally:
                    door.close()
                    bbs.cleanup()


class InheritedSocketTest(unittest.TestCase):
    """The BBS hands over the caller's socket as a descriptor; no terminal at all."""

    def test_fd_line_carries_the_notice_and_the_key(self):
        bbs = Bbs(sfdoors(ansi=False))
        ours, theirs = socket.socketpair()
        try:
            env = dict(os.environ, **bbs.env(DOOR_COM1='fd:%d' % theirs.fileno()))
            door = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=bbs.dir, env=env,
                                    pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            theirs.close()
            got = harness.read_until(ours, b'<ENTER>')
            self.assertIn(b'Plain notice line one', harness.strip_telnet(got))
            ours.sendall(b'\r')
            self.assertEqual(door.wait(timeout=10), 0)
        finally:
            ours.close()
            bbs.cleanup()

    def test_stdio_line_for_a_bbs_that_redirects_the_door(self):
        bbs = Bbs(sfdoors(ansi=True))
        ours, theirs = socket.socketpair()
        try:
            env = dict(os.environ, **bbs.env(DOOR_COM1='stdio'))
            door = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=bbs.dir, env=env,
                                    stdin=theirs.fileno(), stdout=theirs.fileno(),
                                    stderr=subprocess.PIPE, start_new_session=True)
            theirs.close()
            got = harness.read_until(ours, b'<ENTER>')
            self.assertIn(b'\x1b[1;31mColour notice line one', got)
            self.assertTrue(got.endswith(b'\x1b[0;1;33;40m\x1b[22;1H<ENTER>'), got[-60:])
            ours.sendall(b'\r')
            self.assertEqual(door.wait(timeout=10), 0)
            door.stderr.close()
        finally:
            ours.close()
            bbs.cleanup()


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class DetectAnsiTest(unittest.TestCase):
    """A caller whose drop file says no ANSI, on a real ANSI terminal: the caller's telnet
    client runs inside tmux, which answers the cursor position request, so chat is split-screen."""

    def test_real_terminal_answers_and_gets_split_screen_chat(self):
        bbs = Bbs(sfdoors(ansi=False))
        port = free_port()
        door = TmuxDoor(bbs, env=bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port))
        caller_term = TmuxDoor.__new__(TmuxDoor)
        caller_term.sock = door.sock + '-caller'
        client = os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'telnet-caller')
        try:
            self.assertTrue(harness.wait_listening(port))
            caller_term.tmux('new-session', '-d', '-s', 'door', '-x', '80', '-y', '25',
                             "python3 '%s' 127.0.0.1 %d; sleep 600" % (os.path.abspath(client), port))
            caller_term.tmux('set-option', '-t', 'door', 'status', 'off')
            self.assertTrue(caller_term.wait_screen('<ENTER>'), '\n'.join(caller_term.screen()))
            door.keys('F10')
            self.assertTrue(caller_term.wait_screen(' Chat Mode ', timeout=15), '\n'.join(caller_term.screen()))
            screen = caller_term.screen()
            self.assertIn('[ Chat Mode ]', screen[10])  # row 11, as an ANSI caller sees it
            self.assertNotIn('[6n', '\n'.join(screen))
            door.keys('hello')
            self.assertTrue(caller_term.wait_screen('hello'))
            self.assertTrue(caller_term.screen()[0].startswith('hello'))
            door.keys('Escape')
            door.keys('F9')
            self.assertEqual(door.exit_code(), 0)
        finally:
            caller_term.close()
            door.close()
            bbs.cleanup()


if __name__ == '__main__':
    unittest.main()
