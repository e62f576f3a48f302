"""The ways Linux BBS hosts hand a caller to a native door, each played by the test itself.

Every host starts the built door in a folder (a harness.Bbs) and gives the test the caller's end
of the line: bytes the caller receives, bytes the caller types, and the hang-up as that host
does it. Nothing here needs a terminal of the test's own."""
import fcntl
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import termios
import time

import harness


def _write_tty(host, fd, data, timeout=5):
    """What a terminal's far side types: as much as the line takes while the door runs (a door
    that ended after one key leaves the rest unread in the tty)."""
    end = time.time() + timeout
    while data and time.time() < end:
        _, ready, _ = select.select([], [fd], [], 0.05)
        if not ready:
            if host.proc.poll() is not None:
                return
            continue
        try:
            n = os.write(fd, data[:256])
        except BlockingIOError:
            continue
        except OSError:
            return
        data = data[n:]


def _set_cloexec(fd):
    flags = fcntl.fcntl(fd, fcntl.F_GETFD)
    fcntl.fcntl(fd, fcntl.F_SETFD, flags | fcntl.FD_CLOEXEC)


class Host:
    """What every host has: the door's process and the caller's end of the line."""

    name = 'host'
    terminal = None  # the caller's terminal whose modes the door must give back (a pty fd)

    def __init__(self, bbs, small_buffers=False, extra_env=None, no_echo=False):
        self.bbs = bbs
        self.small_buffers = small_buffers
        # The line set up without echo or signal keys (a BBS's modem line; a pty flagged binary),
        # so that what the caller types after the door gave the line back is not acted on by the
        # kernel (echoed, or taken as Ctrl-C).
        self.no_echo = no_echo
        self.extra_env = extra_env or {}
        self.got = bytearray()
        self.proc = None
        self.modes_before = None

    def env(self, **line):
        env = dict(os.environ)
        for name in ('DOOR_COM1', 'DOOR_COM2', 'DOOR_COM3', 'DOOR_COM4', 'COMSPEC'):
            env.pop(name, None)
        env.update(self.bbs.env(**line))
        env.update(self.extra_env)
        return env

    # The caller's side --------------------------------------------------------------------------

    def _recv(self, timeout):
        """Some bytes, b'' when nothing came in time, None when the line is closed."""
        raise NotImplementedError

    def _send(self, data):
        raise NotImplementedError

    def hang_up(self):
        raise NotImplementedError

    def read_until(self, marker, timeout=10):
        end = time.time() + timeout
        while marker not in self.got and time.time() < end:
            data = self._recv(0.1)
            if data is None:
                break
            self.got += data
        return marker in self.got

    def read_to_end(self, timeout=10):
        """Everything until the door closed its end of the line."""
        end = time.time() + timeout
        while time.time() < end:
            data = self._recv(0.1)
            if data is None:
                return True
            self.got += data
        return False

    def send(self, data):
        self._send(data)

    def caller_fd(self):
        """The descriptor of the caller's end of the line (None once hung up)."""
        raise NotImplementedError

    def door_queue(self):
        """What the door has written that has not reached the caller's end (None when the line
        has no such queue of its own: a pty or a pipe is one buffer, read at the caller's end)."""
        return None

    def queued(self):
        """What waits at the caller's end and what the door's end still holds."""
        buf = fcntl.ioctl(self.caller_fd(), termios.FIONREAD, b'\0\0\0\0')
        return struct.unpack('i', buf)[0], self.door_queue()

    def wait_held(self, timeout=60, quiet=0.3):
        """True once what waits at the caller's end, and what the door's end still holds, stopped
        growing for `quiet` seconds: the line's buffers are full and the door waits to send. The
        door's end counts: a socket the door opened itself (connect:, listen:) has the kernel's
        own send buffer, which grows to megabytes while the door goes on sending (which takes a
        sanitizer build well over ten seconds: the deadline is only for a door that never settles)."""
        end = time.time() + timeout
        last, since = self.queued(), time.time()
        while time.time() < end:
            time.sleep(0.05)
            now = self.queued()
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                return True
        return False

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def modes_now(self):
        return termios.tcgetattr(self.terminal) if self.terminal is not None else None

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class _TerminalCaller(Host):
    """The caller's end is the master side of a pty (the door has the slave, as its standard
    I/O or as a serial device)."""

    master = None

    def caller_fd(self):
        return self.master

    def _recv(self, timeout):
        if self.master is None:
            return None
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            # Whoever else holds the slave open, the line is closed once the door has ended
            # and nothing is left to read.
            return None if self.proc.poll() is not None else b''
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return b''
        except OSError:  # EIO: every slave closed, the door is gone
            return None
        return data if data else None

    def _send(self, data):
        _write_tty(self, self.master, data)

    def hang_up(self):
        os.close(self.master)
        self.master = None


class PtyHost(_TerminalCaller):
    """A stdio host: forkpty, the pty in its default cooked mode with echo, 80x24; the pty is the
    door's standard input, output and error and its controlling terminal. On a hang-up it closes
    the master (or signals the door: see hang_up_by_signal)."""

    name = 'pty'
    stdio_line = True  # DOOR_COM1=stdio; False: the drop file names the descriptor

    def start(self, args=('quenlow.cfg',)):
        self.master, slave = os.openpty()
        _set_cloexec(self.master)
        os.set_blocking(self.master, False)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 24, 80, 0, 0))
        if self.no_echo:  # as a host sets up the pty of a door it flags binary
            modes = termios.tcgetattr(slave)
            modes[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG |
                          termios.IEXTEN)
            termios.tcsetattr(slave, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(slave)
        self.terminal = self.master  # the master reports the pty's modes on Linux

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        line = {'DOOR_COM1': 'stdio'} if self.stdio_line else {}
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(**line), stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True,
                                     preexec_fn=controlling_terminal)
        os.close(slave)
        return self

    def modes_now(self):
        return termios.tcgetattr(self.master) if self.master is not None else None

    def close(self):
        super().close()
        if self.master is not None:
            os.close(self.master)
            self.master = None


class _SocketCaller(Host):
    """The caller's end is a loopback TCP socket."""

    def caller_fd(self):
        return self.sock.fileno() if self.sock is not None else None

    def door_queue(self):
        """The send queue of the door's end: the loopback connection's other side, read from
        /proc/net/tcp (bytes the caller's end has not acknowledged)."""
        mine, door = self.sock.getsockname(), self.sock.getpeername()

        def address(host_port):
            host, port = host_port[:2]
            return '%08X:%04X' % (struct.unpack('<I', socket.inet_aton(host))[0], port)

        with open('/proc/net/tcp') as table:
            rows = table.readlines()[1:]
        for line in rows:
            fields = line.split()
            if fields[1] == address(door) and fields[2] == address(mine):
                return int(fields[4].split(':')[0], 16)
        return None

    def _recv(self, timeout):
        if self.sock is None:
            return None
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return b''
        except OSError:
            return None
        return data if data else None

    def _send(self, data):
        self.sock.settimeout(5)
        try:
            self.sock.sendall(data)
        except OSError:
            pass  # the door ended after its key and closed the line

    def hang_up(self):
        # A reset, as a host that drops the caller does; also what a close with unread data is.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        self.sock.close()
        self.sock = None

    def _caller_socket(self):
        s = socket.socket()
        if self.small_buffers:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        return s

    def close(self):
        super().close()
        if self.sock is not None:
            self.sock.close()
            self.sock = None


class InheritedSocketHost(_SocketCaller):
    """A socket host: one inherited descriptor, every other one closed. raw: a loopback socket of
    plain bytes (the host does telnet or SSH itself); otherwise the caller's own telnet socket."""

    def __init__(self, bbs, raw=True, **kw):
        super().__init__(bbs, **kw)
        self.raw = raw
        self.name = 'fd-raw' if raw else 'fd-telnet'

    def start(self, args=('quenlow.cfg',)):
        listener = socket.socket()
        listener.bind(('127.0.0.1', 0))
        listener.listen(1)
        self.sock = self._caller_socket()
        self.sock.connect(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        if self.small_buffers:
            door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        fd = door_end.fileno()
        setting = 'fd:%d%s' % (fd, ',raw' if self.raw else '')
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(DOOR_COM1=setting), pass_fds=[fd],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        door_end.close()
        return self


class StdioSocketHost(_SocketCaller):
    """A host that puts the caller's socket on standard input and output and passes nothing on
    descriptor 3 (ucspi-tcp's tcpserver, inetd). line: the door's DOOR_COM1 (None: unset, for a
    DOOR32.SYS that names the line); pass: more descriptors the host leaves open for the door.
    Standard error goes to a pipe the test reads (err_text), as a host's log would take it."""

    name = 'stdio-socket'

    def __init__(self, bbs, line='fd:0,raw', pass_fds=(), **kw):
        super().__init__(bbs, **kw)
        self.line = line
        self.pass_fds = tuple(pass_fds)
        self.err = b''

    def start(self, args=('quenlow.cfg',)):
        listener = socket.socket()
        listener.bind(('127.0.0.1', 0))
        listener.listen(1)
        self.sock = self._caller_socket()
        self.sock.connect(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        env = self.env(**({'DOOR_COM1': self.line} if self.line else {}))
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir, env=env,
                                     stdin=door_end.fileno(), stdout=door_end.fileno(),
                                     stderr=subprocess.PIPE, pass_fds=self.pass_fds,
                                     start_new_session=True)
        door_end.close()
        return self

    def err_text(self, timeout=10):
        """Standard error until the door closed it (it ends), as text."""
        try:
            _, err = self.proc.communicate(timeout=timeout)
            self.err += err or b''
        except subprocess.TimeoutExpired:
            pass
        return self.err.decode('utf-8', 'replace')


class ConnectBackHost(_SocketCaller):
    """A connect-back host: it listens on a loopback port and the door connects to it."""

    name = 'connect'

    def start(self, args=('quenlow.cfg',)):
        listener = self._caller_socket()
        listener.bind(('127.0.0.1', 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(DOOR_COM1='connect:127.0.0.1:%d,raw' % port),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        listener.settimeout(10)
        self.sock, _ = listener.accept()
        listener.close()
        return self


class SerialHost(_TerminalCaller):
    """A serial line: the door opens a tty device (a pty's slave here); the caller is on the far
    side (the master). A hang-up takes the far side away."""

    name = 'serial'

    def start(self, args=('quenlow.cfg',)):
        self.master, slave = os.openpty()
        _set_cloexec(self.master)
        os.set_blocking(self.master, False)
        _set_cloexec(slave)
        self.slave = slave  # kept open to read the device's modes after the door
        if self.no_echo:
            modes = termios.tcgetattr(slave)
            modes[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG |
                          termios.IEXTEN)
            termios.tcsetattr(slave, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(slave)
        self.terminal = slave
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(DOOR_COM1=os.ttyname(slave)),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        return self

    def close(self):
        super().close()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None


def all_hosts():
    """Constructors for every hand-over: (name, make(bbs, **kw) -> Host)."""
    return [
        ('pty', PtyHost),
        ('fd-raw', lambda bbs, **kw: InheritedSocketHost(bbs, raw=True, **kw)),
        ('fd-telnet', lambda bbs, **kw: InheritedSocketHost(bbs, raw=False, **kw)),
        ('connect', ConnectBackHost),
        ('serial', SerialHost),
    ]


def door_state(pid):
    """Where a door that did not end is: each thread's state and kernel wait, then the threads'
    stacks when gdb is installed. Read before the next signal, for the failure's message."""
    lines = []
    try:
        for tid in sorted(os.listdir('/proc/%d/task' % pid), key=int):
            base = '/proc/%d/task/%s/' % (pid, tid)
            try:
                with open(base + 'stat') as f:
                    state = f.read().rsplit(')', 1)[1].split()[0]
                with open(base + 'wchan') as f:
                    wchan = f.read().strip()
            except OSError:
                continue
            with open(base + 'status') as f:
                masks = ' '.join(line.split()[0] + line.split()[1] for line in f
                                 if line.startswith(('SigPnd', 'SigBlk')))
            lines.append('thread %s: state %s, waits in %s, %s' % (tid, state, wchan or '-', masks))
        with open('/proc/%d/status' % pid) as f:
            lines.append('process: ' + ' '.join(line.split()[0] + line.split()[1] for line in f
                                                 if line.startswith(('ShdPnd', 'SigIgn', 'SigCgt'))))
    except OSError as e:
        lines.append('no /proc entry: %s' % e)
    gdb = shutil.which('gdb')
    if gdb:
        try:
            out = subprocess.run([gdb, '-p', str(pid), '-batch', '-nx', '-ex',
                                  'thread apply all bt'], capture_output=True, text=True,
                                 timeout=60).stdout
            lines.append(out[-12000:])
        except (OSError, subprocess.TimeoutExpired) as e:
            lines.append('gdb: %s' % e)
    return '\n'.join(lines)


def escalate(proc, grace=5.0):
    """A host's escalation after a hang-up: SIGHUP, SIGTERM after grace seconds, SIGKILL after
    grace more. Returns (exit status, seconds from SIGHUP to the end, the last signal sent, and
    where the door was when SIGHUP had not ended it in time: '' when it had)."""
    start = time.time()
    sent = signal.SIGHUP
    stuck = ''
    proc.send_signal(signal.SIGHUP)
    for nxt in (signal.SIGTERM, signal.SIGKILL):
        try:
            status = proc.wait(timeout=grace)
            return status, time.time() - start, sent, stuck
        except subprocess.TimeoutExpired:
            if not stuck:
                stuck = door_state(proc.pid)
            proc.send_signal(nxt)
            sent = nxt
    status = proc.wait()
    return status, time.time() - start, sent, stuck
