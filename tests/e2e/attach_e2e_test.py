"""End-to-end: a sysop watching and driving a door that runs headless. The door is started
without a terminal, with its caller on a socket and DOOR_SYSOP naming an attach socket;
quenlow-attach runs in a tmux pane (its own tmux server on a private socket), the caller's
terminal (tools/telnet-caller) in another. The attached screen is the caller's on rows 1 to 23
with the status bar below, the hot keys act, chat works both ways, Ctrl-] detaches and the door
goes on, a second sysop is refused, F9 ends the door and the terminal is put back. A raw client
speaking the attach protocol checks that nothing of the caller's reaches the sysop's channel
as anything but the cells of screens, and that a client that never reads holds nothing back."""
import fcntl
import os
import random
import re
import socket
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, sfdoors, free_port  # noqa: E402
from chat_screen_test import CLIENT, listening, rows  # noqa: E402
from hosts_e2e_test import HOT_KEY_SEQUENCES, long_notice  # noqa: E402

ATTACH = os.path.join(harness.BUILD, 'tools', 'quenlow-attach', 'quenlow-attach')
GREETING = b'quenlow-attach 2 ok\n'
# After the greeting the door sends screens only: 'S', the cursor's shape (2 bytes), row, column,
# flags (bit 0 the bell), then 80x25 cells of character and attribute.
SCREEN_SIZE = 6 + 4000


def parse_screens(stream):
    """The screens in the door's stream after its greeting: (list of (cells, cursor row, column),
    the bytes of an unfinished screen, whether anything was not a screen)."""
    screens, at = [], 0
    while len(stream) - at >= 1:
        if stream[at] != ord('S') or (len(stream) - at >= 6 and stream[at + 5] & ~1):
            return screens, b'', True
        if len(stream) - at < SCREEN_SIZE:
            break
        screens.append((bytes(stream[at + 6:at + SCREEN_SIZE]), stream[at + 3], stream[at + 4]))
        at += SCREEN_SIZE
    return screens, bytes(stream[at:]), False


def screen_text(cells):
    """A screen's characters, a row a line."""
    return b'\n'.join(bytes(cells[r * 160:(r + 1) * 160:2]) for r in range(25))


def keys_message(data):
    return bytes([ord('K'), len(data)]) + data


def size_message(rows_, cols):
    return b'W\x04' + struct.pack('>HH', rows_, cols)


def terminal_modes(modes_file, timeout=10):
    """The terminal's modes after quenlow-attach and before it, as `stty -a` wrote them. The shell
    writes the file after the exit code, so it is read once it is whole: it ends with a line end
    and has as many lines as the one written before (on a timeout, as it stands)."""
    with open(modes_file + '.before') as f:
        before = f.read()
    end = time.time() + timeout
    while True:
        try:
            with open(modes_file) as f:
                after = f.read()
        except FileNotFoundError:
            after = ''
        whole = after.endswith('\n') and after.count('\n') == before.count('\n')
        if whole or time.time() > end:
            return after, before
        time.sleep(0.05)


class RawSysop:
    """A client of the attach socket played by the test: it records what the door draws."""

    def __init__(self, path, rows_=25, cols=80, rcvbuf=None):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if rcvbuf:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        end = time.time() + 10
        while True:  # the door opens the socket as it starts
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.time() > end:
                    raise
                time.sleep(0.02)
        self.sock.sendall(size_message(rows_, cols))
        self.got = bytearray()

    def read_for(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            self.sock.settimeout(0.05)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                return False
            self.got += data
        return True

    def stream(self):
        """The door's bytes after its greeting."""
        return bytes(self.got[len(GREETING):]) if self.got.startswith(GREETING) else b''

    def text(self, since=0):
        """The text of every screen received so far (of those that ended after the first `since`
        bytes of the connection)."""
        screens, _, _ = parse_screens(self.stream())
        first = max(0, since - len(GREETING)) // SCREEN_SIZE
        return b'\n'.join(screen_text(cells) for cells, _, _ in screens[first:])

    def only_screens(self):
        """True when everything after the greeting is screens."""
        return not parse_screens(self.stream())[2]

    def wait_for(self, text, timeout=10, since=0):
        """Until text is on a screen the door sent after the first `since` bytes (or is the
        greeting)."""
        end = time.time() + timeout
        seen = lambda: text in self.text(since) or (text == GREETING and self.got.startswith(GREETING))
        while not seen() and time.time() < end:
            if not self.read_for(0.05):
                break
        return seen()

    def keys(self, data):
        self.sock.sendall(keys_message(data))

    def close(self):
        self.sock.close()


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class AttachTest(unittest.TestCase):
    def setUp(self):
        self.bbs = Bbs(sfdoors(ansi=True))
        self.path = os.path.join(self.bbs.dir, 'node1.sock')
        self.log = os.path.join(self.bbs.dir, 'door.log')
        self.tmux_sock = 'quenlow-attach-e2e-%d-%d' % (os.getpid(), int(time.time() * 1000) % 100000)
        self.door = None
        self.raw = []

    def attach_at_the_prompt(self, host):
        """A sysop attached to a door that shows its prompt, once the status bar is drawn."""
        self.assertTrue(host.read_until(b'<ENTER>'))
        sysop = RawSysop(self.path)
        self.raw.append(sysop)
        self.assertTrue(sysop.wait_for(b'Time Left'))
        return sysop

    def tearDown(self):
        for r in self.raw:
            r.close()
        if self.door and self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        harness.kill_tmux(self.tmux_sock)
        self.bbs.cleanup()

    def tmux(self, *args):
        return subprocess.run([harness.TMUX, '-L', self.tmux_sock, '-f', '/dev/null', *args],
                              capture_output=True, text=True)

    def pane(self, name):
        return self.tmux('capture-pane', '-p', '-t', name).stdout.split('\n')

    def wait_pane(self, name, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if any(text in line for line in self.pane(name)):
                return True
            time.sleep(0.05)
        return False

    def wait_until(self, condition, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.05)
        return False

    def start_door(self, line_env, **popen):
        env = dict(os.environ)
        for name in ('DOOR_COM1', 'DOOR_COM2', 'DOOR_COM3', 'DOOR_COM4', 'COMSPEC'):
            env.pop(name, None)
        env.update(self.bbs.env(DOOR_SYSOP=self.path, DOOR_LOG=self.log, **line_env))
        self.door = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=self.bbs.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True, **popen)

    def start_door_with_telnet_caller(self):
        port = free_port()
        self.start_door({'DOOR_COM1': 'listen:127.0.0.1:%d' % port})
        end = time.time() + 10
        while not listening(port) and time.time() < end:
            time.sleep(0.02)
        self.tmux('new-session', '-d', '-s', 'caller', '-x', '80', '-y', '25',
                  "python3 '%s' 127.0.0.1 %d; sleep 600" % (CLIENT, port))
        self.tmux('set-option', '-g', 'status', 'off')
        self.assertTrue(self.wait_pane('caller', '<ENTER>'))

    def attach(self, name, width=80, height=25):
        """quenlow-attach in its own tmux session; its exit code and the terminal's modes after it
        land in files."""
        exit_file = os.path.join(self.bbs.dir, name + '.exit')
        modes_file = os.path.join(self.bbs.dir, name + '.modes')
        self.tmux('new-session', '-d', '-s', name, '-x', str(width), '-y', str(height),
                  "stty -a > '%s.before'; '%s' '%s'; echo $? > '%s'; stty -a > '%s'; sleep 600"
                  % (modes_file, ATTACH, self.path, exit_file, modes_file))
        return exit_file, modes_file

    def attach_pid(self, name, timeout=10):
        """The PID of the quenlow-attach that the session's shell started."""
        out = self.tmux('display-message', '-p', '-t', name, '#{pane_pid}').stdout.strip()
        if not out.isdigit():
            return None
        found = []

        def started():
            for pid in harness.children(int(out)):
                try:
                    if os.path.realpath('/proc/%d/exe' % pid) == os.path.realpath(ATTACH):
                        found.append(pid)
                        return True
                except OSError:
                    pass
            return False

        return found[0] if harness.wait_until(started, timeout) else None

    def attach_exit(self, exit_file, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(exit_file):
                with open(exit_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        return None

    def assert_same_rows(self, sysop, stage, timeout=10):
        end = time.time() + timeout
        while True:
            mine, callers = rows(self.pane(sysop)), rows(self.pane('caller'))
            if mine == callers or time.time() > end:
                break
            time.sleep(0.05)
        self.assertEqual(callers, mine, '%s\ncaller:\n%s\nsysop:\n%s' % (stage, '\n'.join(callers), '\n'.join(mine)))

    def status_bar(self, sysop):
        return self.pane(sysop)[23:25]

    def test_a_sysop_watches_drives_detaches_and_comes_back(self):
        self.start_door_with_telnet_caller()
        exit1, modes1 = self.attach('sysop')
        self.assertTrue(self.wait_pane('sysop', 'Time Left'))
        self.assert_same_rows('sysop', 'attached at the notice')
        bar = self.status_bar('sysop')
        self.assertIn('John Caller', bar[0])
        self.assertIn('Time Left : 45', bar[1])

        # F7 gives the caller five minutes; the status bar says so.
        self.tmux('send-keys', '-t', 'sysop', 'F7')
        self.assertTrue(self.wait_pane('sysop', 'Time Left : 50'), self.status_bar('sysop'))

        # A second sysop is refused while the first is attached.
        exit2, _ = self.attach('second')
        self.assertEqual(self.attach_exit(exit2), 1)
        self.assertTrue(self.wait_pane('second', 'refused: another sysop is attached'),
                        '\n'.join(self.pane('second') + self.pane('sysop') + [open(self.log).read()]))

        # Chat, both sides typing.
        self.tmux('send-keys', '-t', 'sysop', 'F10')
        self.assertTrue(self.wait_pane('sysop', ' Chat Mode '))
        self.assertTrue(self.wait_pane('caller', ' Chat Mode '))
        self.tmux('send-keys', '-t', 'sysop', '-l', 'hello from the sysop')
        self.assertTrue(self.wait_pane('caller', 'hello from the sysop'))
        self.tmux('send-keys', '-t', 'caller', '-l', 'hi from the caller')
        self.assertTrue(self.wait_pane('sysop', 'hi from the caller'))
        self.assert_same_rows('sysop', 'chat')
        self.tmux('send-keys', '-t', 'sysop', 'Escape')
        self.assertTrue(harness.wait_until(
            lambda: not any(' Chat Mode ' in line for line in self.pane('sysop'))))
        self.assertTrue(self.wait_pane('sysop', '<ENTER>'))
        self.assert_same_rows('sysop', 'after chat')

        # Alt+D is refused with a note on the attached screen; no shell runs.
        self.tmux('send-keys', '-t', 'sysop', 'M-d')
        self.assertTrue(self.wait_pane('sysop', 'Alt+D: no shell here'))
        self.assertFalse(any('dropped to DOS' in line for line in self.pane('caller')))
        # The note takes the bar's second row whole, the first row stays as it was, and after a
        # few seconds the bar is back as it stands.
        bar = self.status_bar('sysop')
        self.assertIn('John Caller', bar[0])
        if 'Alt+D: no shell here' in bar[1]:
            self.assertNotIn('Time Left', bar[1])
            self.assertNotIn('Security Level', bar[1])
        self.assertTrue(self.wait_until(
            lambda: 'Time Left : 50' in self.status_bar('sysop')[1]
            and not any('no shell' in line for line in self.pane('sysop'))),
            self.status_bar('sysop'))

        # Ctrl-] detaches; the door goes on and the terminal is put back.
        self.tmux('send-keys', '-t', 'sysop', 'C-]')
        self.assertEqual(self.attach_exit(exit1), 0)
        self.assertTrue(self.wait_pane('sysop', 'detached; the door goes on'))
        self.assertIsNone(self.door.poll())
        self.assertEqual(*terminal_modes(modes1))

        # The caller goes on; re-attaching shows the screen as it stands now.
        self.tmux('send-keys', '-t', 'sysop', 'F10')  # a key into the dead pane changes nothing
        exit3, modes3 = self.attach('again')
        self.assertTrue(self.wait_pane('again', 'Time Left : 50'))
        self.assert_same_rows('again', 're-attached')

        # F9 ends the door; quenlow-attach ends with it, the terminal put back, the socket gone.
        self.tmux('send-keys', '-t', 'again', 'F9')
        self.assertEqual(self.door.wait(timeout=10), 0)
        self.assertEqual(self.attach_exit(exit3), 0)
        self.assertTrue(self.wait_pane('again', 'the door ended'))
        self.assertEqual(*terminal_modes(modes3))
        self.assertFalse(os.path.exists(self.path))
        with open(self.log) as f:
            log = f.read()
        for event in ('sysop: attached', 'sysop: detached', 'attach refused: another sysop',
                      "end: the sysop's F9"):
            self.assertIn(event, log)

    def test_a_signal_to_quenlow_attach_puts_the_terminal_back(self):
        self.start_door_with_telnet_caller()
        exit1, modes1 = self.attach('sysop')
        self.assertTrue(self.wait_pane('sysop', 'Time Left'))
        pid = self.attach_pid('sysop')
        self.assertTrue(pid)
        os.kill(pid, 15)
        self.assertEqual(self.attach_exit(exit1), 128 + 15)
        self.assertEqual(*terminal_modes(modes1))
        self.assertIsNone(self.door.poll())
        # The door lets the dead client go and takes the next one.
        exit2, _ = self.attach('again')
        self.assertTrue(self.wait_pane('again', 'Time Left'))

    def test_the_callers_bytes_reach_the_sysop_only_as_drawn_glyphs(self):
        rnd = random.Random(20261225)
        flood = (b''.join(HOT_KEY_SEQUENCES) + b'\x1b]2;PWNED\x07\x1b]52;c;cHduZWQ=\x07\x1d\x1b[6n'
                 + bytes(rnd.randrange(256) for _ in range(4000)))
        for name, make in (('fd-raw', lambda b: hosts.InheritedSocketHost(b, raw=True)),
                           ('pty', hosts.PtyHost)):
            with self.subTest(name):
                host = make(self.bbs)
                host.extra_env = {'DOOR_SYSOP': self.path, 'DOOR_LOG': self.log}
                host.start()
                try:
                    sysop = self.attach_at_the_prompt(host)
                    sysop.keys(b'\x1b[21~')  # F10: the caller's bytes are drawn in chat
                    self.assertTrue(sysop.wait_for(b'Chat Mode'))
                    host.send(flood)
                    sysop.read_for(1.0)
                    self.assertIsNone(host.proc.poll(), 'a caller byte acted as a hot key')
                    self.assertTrue(sysop.got.startswith(GREETING))
                    self.assertTrue(sysop.only_screens(), 'the door sent something but screens')
                    self.assertIn(b'Time Left : 45', sysop.text())
                    self.assertNotIn(b'Time Left : 50', sysop.text())
                    # Esc ends the chat; F9 goes once the door has drawn the notice again, so
                    # that the two are never read as one sequence.
                    mark = len(sysop.got)
                    sysop.keys(b'\x1b')
                    self.assertTrue(sysop.wait_for(b'<ENTER>', since=mark), sysop.text(mark)[-300:])
                    sysop.keys(b'\x1b[20~')  # F9
                    self.assertEqual(host.wait(), 0)
                    self.assertFalse(sysop.read_for(2.0), 'the door ended: the connection closes')
                finally:
                    host.close()

    def test_a_client_that_never_reads_holds_nothing_back(self):
        self.bbs.write('NOEC.CLR', long_notice(20000))
        host = hosts.InheritedSocketHost(self.bbs, raw=True)
        host.extra_env = {'DOOR_SYSOP': self.path}
        host.start()
        try:
            stuck = RawSysop(self.path, rcvbuf=4096)
            self.raw.append(stuck)
            self.assertTrue(stuck.wait_for(GREETING))  # attached; reads no more
            # The caller reads the whole notice while the sysop's client reads nothing.
            self.assertTrue(host.read_until(b'<ENTER>', timeout=60))
            host.send(b'\r')
            self.assertEqual(host.wait(timeout=20), 0)
            self.assertFalse(os.path.exists(self.path))
        finally:
            host.close()

    def test_a_key_flood_from_the_sysop_never_holds_the_caller(self):
        # In chat the sysop's client sends keys faster than the door takes them (and reads none
        # of its pictures, which the door then drops); the caller's key still reaches the door
        # and comes back to the caller drawn: whenever the door has taken a keyboard bufferful
        # of the sysop's, the caller's line gets its turn.
        host = hosts.InheritedSocketHost(self.bbs, raw=True)
        host.extra_env = {'DOOR_SYSOP': self.path}
        host.start()
        stop = threading.Event()
        try:
            sysop = self.attach_at_the_prompt(host)
            sysop.keys(b'\x1b[21~')  # F10: chat
            self.assertTrue(sysop.wait_for(b'Chat', timeout=10), sysop.text())
            sysop.sock.settimeout(0.2)
            flood = keys_message(b'x' * 255)
            sent = [0]

            def flooding():
                while not stop.is_set():
                    try:
                        sent[0] += sysop.sock.send(flood)
                    except socket.timeout:
                        pass
                    except OSError:
                        return

            thread = threading.Thread(target=flooding, daemon=True)
            thread.start()
            # Keys waiting in the socket that the door has not read: a flood it is behind.
            unread = lambda: struct.unpack('i', fcntl.ioctl(sysop.sock.fileno(), termios.TIOCOUTQ,
                                                            b'\0\0\0\0'))[0]
            self.assertTrue(harness.wait_until(lambda: unread() >= 4096, 30), unread())
            host.read_until(b'\x00never', timeout=0.5)  # what the door drew so far
            host.got = bytearray()
            host.send(b'Q')
            self.assertTrue(host.read_until(b'Q', timeout=15), 'the flood held the caller')
        finally:
            stop.set()
            host.close()

    def test_the_socket_file_goes_at_every_end_the_door_sees(self):
        for name, end in (('the caller\'s key', lambda h: h.send(b'\r')),
                          ('a hang-up', lambda h: h.hang_up()),
                          ('SIGTERM', lambda h: h.proc.send_signal(15)),
                          ('SIGSEGV', lambda h: h.proc.send_signal(11))):
            with self.subTest(name):
                host = hosts.InheritedSocketHost(self.bbs, raw=True)
                host.extra_env = {'DOOR_SYSOP': self.path}
                host.start()
                try:
                    sysop = self.attach_at_the_prompt(host)
                    end(host)
                    self.assertIsNotNone(host.wait())
                    self.assertFalse(os.path.exists(self.path), name)
                    self.assertFalse(sysop.read_for(2.0), 'the attached client is let go')
                finally:
                    host.close()

    def test_attach_errors_are_clear(self):
        # Nothing there, then a file that is not a socket: the door refuses to start on it.
        exit1, _ = self.attach('nobody')
        self.assertEqual(self.attach_exit(exit1), 1)
        self.assertTrue(self.wait_pane('nobody', 'no door is listening at'))
        self.bbs.write('node1.sock', b'not a socket')
        self.start_door({'DOOR_COM1': 'listen:127.0.0.1:%d' % free_port()})
        self.assertEqual(self.door.wait(timeout=10), 0)
        with open(self.log) as f:
            self.assertIn('exists and is not a socket', f.read())
        with open(self.path, 'rb') as f:
            self.assertEqual(f.read(), b'not a socket')


if __name__ == '__main__':
    unittest.main()
