"""End-to-end: a door runs the real sz and rz (lrzsz) on the caller's line with DoorRunOnLine,
against a real rz and sz at the caller's end, on a telnet socket (the caller's end speaks telnet
through a small codec here) and on a forkpty stdio host (and on a serial device). Files of every byte value (runs of FFh,
CR NUL and CR LF pairs) go both ways whole; after the program the door has the line back (its
next key is the caller's next byte). A hang-up in the middle of a transfer ends the program and
the door cleanly: exit code 0 and the call log's end line."""
import hashlib
import os
import random
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, sfdoors  # noqa: E402

RUN_DOOR = os.path.join(harness.BUILD, 'tests', 'run_on_line_door')
SZ, RZ = shutil.which('sz'), shutil.which('rz')
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY = 0
MB = 1 << 20
# The caller's rz with a 3-second timeout: sz on a pty flushes the pty (tcflush) right after its
# last "OO", which the caller's rz then never gets and waits out its timeout for.
CALLER_RZ = [RZ, '-b', '-t', '30']


def pattern(size, seed=7):
    """size bytes with every byte value, runs of FFh, CR NUL and CR LF pairs, and noise."""
    special = (bytes(range(256)) + b'\xff' * 513 + b'\r\x00' * 64 + b'\r\n' * 64 +
               b'\xff\xfb\x00\xff\xfd\x00\xff\xfa\xff\xf0' + b'\r' * 33 + b'\x00' * 33 +
               b'\x18B00' + b'\x11\x13\x91\x93' * 16)
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += special
        out += rnd.randbytes(4096)
    return bytes(out[:size])


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


class CallerEnd(threading.Thread):
    """The caller's end of the line: the door's text kept in `screen`, and while a program (rz or
    sz) runs, every byte between the line and that program's socket pair. On a telnet line the
    bytes pass a telnet codec: FFh doubled out and undone in, BINARY agreed both ways when the
    door asks, other options refused."""

    def __init__(self, fd, telnet):
        super().__init__(daemon=True)
        self.fd, self.telnet = fd, telnet
        self.screen = bytearray()
        self.lock = threading.Lock()
        self.prog = None  # our end of the program's socket pair
        self.proc = None
        self.out = bytearray()  # to the line
        self.to_prog = bytearray()
        self.stopping = False
        self.closed = False
        self.state = 'data'
        self.verb = 0
        self.door_sends_binary = False  # we said DO BINARY
        self.we_send_binary = False  # we said WILL BINARY
        self.commands = []  # (verb, option) the door sent
        self.pending = bytearray()  # typed by the test, for the relay's thread to send

    # The telnet codec ----------------------------------------------------------------------

    def _answer(self, verb, option):
        self.commands.append((verb, option))
        if option == BINARY:
            if verb == WILL and not self.door_sends_binary:
                self.door_sends_binary = True
                self.out += bytes([IAC, DO, BINARY])
            elif verb == WONT and self.door_sends_binary:
                self.door_sends_binary = False
                self.out += bytes([IAC, DONT, BINARY])
            elif verb == DO and not self.we_send_binary:
                self.we_send_binary = True
                self.out += bytes([IAC, WILL, BINARY])
            elif verb == DONT and self.we_send_binary:
                self.we_send_binary = False
                self.out += bytes([IAC, WONT, BINARY])
            return
        if verb == WILL:
            self.out += bytes([IAC, DONT, option])
        elif verb == DO:
            self.out += bytes([IAC, WONT, option])

    def _decode(self, data):
        if not self.telnet:
            return data
        out = bytearray()
        i = 0
        while i < len(data):
            if self.state == 'data':
                j = data.find(b'\xff', i)
                if j < 0:
                    out += data[i:]
                    break
                out += data[i:j]
                i = j + 1
                self.state = 'iac'
                continue
            b = data[i]
            i += 1
            if self.state == 'iac':
                if b == IAC:
                    out.append(IAC)
                    self.state = 'data'
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = 'option'
                elif b == SB:
                    self.state = 'sub'
                else:
                    self.state = 'data'
            elif self.state == 'option':
                self._answer(self.verb, b)
                self.state = 'data'
            elif self.state == 'sub':
                if b == IAC:
                    self.state = 'subiac'
            elif self.state == 'subiac':
                self.state = 'data' if b == SE else 'sub'
        if not self.door_sends_binary:
            out = out.replace(b'\r\x00', b'\r')
        return bytes(out)

    def _encode(self, data):
        if not self.telnet:
            return data
        data = data.replace(b'\xff', b'\xff\xff')
        if not self.we_send_binary:
            data = data.replace(b'\r', b'\r\x00')
        return data

    # The line ------------------------------------------------------------------------------

    def run(self):
        while not self.stopping and not self.closed:
            with self.lock:
                prog = self.prog
                typed, self.pending = self.pending, bytearray()
            if typed:
                self.out += self._encode(bytes(typed))
            readers = [self.fd] + ([prog] if prog is not None and len(self.out) < MB else [])
            writers = ([self.fd] if self.out else []) + ([prog] if prog is not None and self.to_prog else [])
            r, w, _ = select.select(readers, writers, [], 0.05)
            if self.fd in r:
                try:
                    data = os.read(self.fd, 65536)
                except BlockingIOError:
                    data = None
                except OSError:
                    data = b''
                if data == b'':
                    self.closed = True
                    break
                if data:
                    data = self._decode(data)
                    if prog is not None:
                        self.to_prog += data
                    else:
                        with self.lock:
                            self.screen += data
            if prog is not None and prog in r:
                try:
                    data = prog.recv(65536)
                except BlockingIOError:
                    data = None
                except OSError:
                    data = b''
                if data == b'':  # the program ended and everything it wrote was read
                    with self.lock:
                        self.prog = None
                    prog.close()
                    with self.lock:
                        self.screen += self.to_prog  # sent for the program, too late for it
                    self.to_prog.clear()
                elif data:
                    self.out += self._encode(data)
            if self.fd in w and self.out:
                try:
                    n = os.write(self.fd, self.out[:65536])
                    del self.out[:n]
                except BlockingIOError:
                    pass
                except OSError:
                    self.closed = True
                    break
            if prog is not None and prog in w and self.to_prog and self.prog is prog:
                try:
                    n = prog.send(self.to_prog[:65536])
                    del self.to_prog[:n]
                except BlockingIOError:
                    pass
                except OSError:
                    pass

    def start_program(self, argv, cwd):
        ours, theirs = socket.socketpair()
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=theirs.fileno(), stdout=theirs.fileno(),
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        ours.setblocking(False)
        with self.lock:
            self.prog = ours

    def send(self, data):
        # Queued for the relay's thread, which alone writes the line.
        with self.lock:
            self.pending += data

    def text(self):
        with self.lock:
            return bytes(self.screen)

    def stop(self):
        self.stopping = True
        self.join(5)
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        with self.lock:
            if self.prog is not None:
                self.prog.close()
                self.prog = None


# The lines: how the host hands the caller over, and whether its end speaks telnet.
LINES = [
    ('telnet-socket', lambda bbs, **kw: hosts.InheritedSocketHost(bbs, raw=False, **kw), True),
    ('pty', hosts.PtyHost, False),
    ('serial', hosts.SerialHost, False),  # a serial device (a pty pair's slave), as ser2net's
]


class RunOnLineBase(unittest.TestCase):
    def setUp(self):
        harness.use_door(self, RUN_DOOR)
        if not SZ or not RZ:
            self.skipTest('lrzsz is not installed (tools/install-deps installs it)')
        self.bbs = Bbs(sfdoors(name='John Caller', ansi=True, minutes=45))
        self.theirs = tempfile.mkdtemp(prefix='quenlow-caller-')
        self.log = os.path.join(self.bbs.dir, 'call.log')
        self.cleanups = []

    def tearDown(self):
        for work in reversed(self.cleanups):
            work()
        self.bbs.cleanup()
        shutil.rmtree(self.theirs, ignore_errors=True)

    def start(self, make, telnet, program):
        self.bbs.write('RUNONLINE.TXT', ''.join(a + '\n' for a in program).encode())
        host = make(self.bbs, no_echo=True, extra_env={'DOOR_LOG': self.log})
        self.cleanups.append(host.close)
        host.start()
        if isinstance(host, hosts._TerminalCaller):  # the far side of a pty
            fd = host.master
        else:
            fd = host.sock.fileno()
            host.sock.setblocking(False)
        caller = CallerEnd(fd, telnet)
        self.cleanups.append(caller.stop)
        caller.start()
        self.assertTrue(harness.wait_until(lambda: b'ready' in caller.text(), timeout=30),
                        caller.text())
        # The line's modes as the door keeps them (raw), before the program changes them.
        self.door_modes = host.modes_now()
        caller.send(b'G')
        # The door has handed the line over once its program runs.
        self.assertTrue(harness.wait_until(lambda: harness.children(host.proc.pid), timeout=30))
        self.program_pids = harness.children(host.proc.pid)
        return host, caller

    def finish(self, host, caller, program_status=0):
        # The line is the door's again: the caller's K, typed once both programs ended, is the
        # door's key. (rz waits out three timeouts for an "OO" that lrzsz's own retries under load
        # can lose; the transfer is whole all the same.)
        self.assertTrue(harness.wait_until(
            lambda: not any(alive(pid) for pid in self.program_pids), timeout=60))
        caller.send(b'K')
        done = b'exit status %d, key K' % program_status
        self.assertTrue(harness.wait_until(lambda: done in caller.text(), timeout=60),
                        caller.text()[-300:])
        # sz and rz set the terminal's modes their own way: the door put its own back.
        self.assertEqual(host.modes_now(), self.door_modes)
        caller.send(b'Q')
        self.assertEqual(host.wait(30), 0)


class TransferTest(RunOnLineBase):
    def transfer(self, line, size, door_sends):
        name, make, telnet = line
        data = pattern(size, seed=size)
        file_name = 'data-%d.bin' % size
        if door_sends:
            self.bbs.write(file_name, data)
            door_program, caller_program = [SZ, '-b', file_name], CALLER_RZ
            received = os.path.join(self.theirs, file_name)
        else:
            with open(os.path.join(self.theirs, file_name), 'wb') as f:
                f.write(data)
            door_program, caller_program = [RZ, '-b'], [SZ, '-b', file_name]
            received = os.path.join(self.bbs.dir, file_name)
        began = time.monotonic()
        host, caller = self.start(make, telnet, door_program)
        caller.start_program(caller_program, self.theirs)

        def whole():
            return os.path.exists(received) and os.path.getsize(received) == size

        def caller_done():
            # sz on the host's own pty flushes its last "OO" away (tcflush) before the caller
            # reads it: a caller whose file is whole and the door's sz gone stops waiting for it.
            door_gone = not any(alive(pid) for pid in self.program_pids)
            return caller.proc.poll() is not None or (door_sends and door_gone and whole())

        self.assertTrue(harness.wait_until(caller_done, timeout=120))
        if caller.proc.poll() is None:
            caller.proc.terminate()
            caller.proc.wait(10)
        else:
            self.assertEqual(caller.proc.returncode, 0, '%s: the caller\'s %s' % (name, caller_program[0]))
        self.finish(host, caller)
        took = time.monotonic() - began
        with open(received, 'rb') as f:
            got = f.read()
        self.assertEqual(len(got), size)
        self.assertEqual(hashlib.sha256(got).hexdigest(), hashlib.sha256(data).hexdigest())
        if telnet:  # binary was asked for, and given back after
            self.assertIn((DO, BINARY), caller.commands)
            self.assertIn((WILL, BINARY), caller.commands)
            self.assertIn((DONT, BINARY), caller.commands)
            self.assertIn((WONT, BINARY), caller.commands)
        if size >= 10 * MB:
            sys.stderr.write('\n%s, %s %d MB: %.2f s\n' % (
                name, 'door sends' if door_sends else 'door receives', size // MB, took))

    def test_files_both_ways_on_each_line(self):
        for line in LINES:
            for size in (0, MB, 10 * MB):
                for door_sends in (True, False):
                    with self.subTest(line=line[0], size=size, door_sends=door_sends):
                        self.transfer(line, size, door_sends)
                        for work in reversed(self.cleanups):
                            work()
                        self.cleanups = []
                        for folder in (self.bbs.dir, self.theirs):
                            for entry in os.listdir(folder):
                                if entry.startswith('data-'):
                                    os.unlink(os.path.join(folder, entry))


class HangUpTest(RunOnLineBase):
    def test_a_hang_up_mid_transfer_ends_the_program_and_the_door(self):
        for name, make, telnet in LINES:
            with self.subTest(line=name):
                size = 10 * MB
                self.bbs.write('big.bin', pattern(size))
                host, caller = self.start(make, telnet, [SZ, '-b', 'big.bin'])
                caller.start_program(CALLER_RZ, self.theirs)
                part = os.path.join(self.theirs, 'big.bin')
                self.assertTrue(harness.wait_until(
                    lambda: os.path.exists(part) and os.path.getsize(part) > MB, timeout=60))
                # The caller's end stops passing bytes, so the door's sz cannot finish: it is still
                # sending when the caller hangs up.
                caller.stop()
                self.assertTrue(any(alive(pid) for pid in self.program_pids))
                host.hang_up()
                self.assertEqual(host.wait(30), 0)
                with open(self.log, 'rb') as f:
                    log = f.read()
                self.assertIn(b'carrier lost', log)
                # The door's program ended with it.
                for pid in self.program_pids:
                    self.assertTrue(harness.wait_until(lambda: not alive(pid), timeout=10), pid)
                for work in reversed(self.cleanups):
                    work()
                self.cleanups = []
                os.unlink(self.log)
                os.unlink(part)


def alive(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().split(') ')[1][0] != 'Z'
    except OSError:
        return False


if __name__ == '__main__':
    unittest.main()
