"""End-to-end: the door under load and neglect. A caller who stops reading, a telnet-option flood
nobody reads, the sysop's terminal closed without a SIGHUP, a sysop's terminal nobody drains, a
hang-up while the caller's XOFF holds a long notice: the door never spins, never waits on its own
screen, and ends at once on a hang-up."""
import os
import fcntl
import select
import signal
import socket
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, cpu_seconds, sfdoors  # noqa: E402

# A door that waits uses next to nothing; a spinning thread uses a whole core. The bound sits
# far from both, so the machine's load does not decide it.
IDLE_CPU_SHARE = 0.02
WATCH_SECONDS = 2.0


def cpu_share_over(pid, seconds=WATCH_SECONDS):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / seconds


def long_notice(lines):
    return b''.join(b'\x1b[1;3%dmNotice line %d of a long notice\r\n' % (i % 8, i)
                    for i in range(lines))


def wait4(proc, timeout=20):
    """The exit status and the CPU seconds the door used in all (user and system)."""
    end = time.time() + timeout
    while time.time() < end:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_utime + usage.ru_stime
        time.sleep(0.01)
    return None, None


class LoadTest(unittest.TestCase):
    def setUp(self):
        self.bbs = Bbs(sfdoors(ansi=True))
        self.procs, self.fds, self.socks = [], [], []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        for fd in self.fds:
            try:
                os.close(fd)
            except OSError:
                pass
        for s in self.socks:
            s.close()
        self.bbs.cleanup()

    def door_on_socket(self, stdio=None, raw=True, small=True, preexec_fn=None):
        """The door with its caller on an inherited loopback socket; stdio is the sysop's
        terminal (a pty slave) or nothing."""
        listener = socket.socket()
        listener.bind(('127.0.0.1', 0))
        listener.listen(1)
        caller = socket.socket()
        if small:
            caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        caller.connect(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        if small:
            door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        setting = 'fd:%d%s' % (door_end.fileno(), ',raw' if raw else '')
        env = dict(os.environ, **self.bbs.env(DOOR_COM1=setting))
        io = stdio if stdio is not None else subprocess.DEVNULL
        proc = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=self.bbs.dir, env=env,
                                pass_fds=[door_end.fileno()], stdin=io, stdout=io, stderr=io,
                                start_new_session=True, preexec_fn=preexec_fn)
        door_end.close()
        self.procs.append(proc)
        self.socks.append(caller)
        return proc, caller

    def sysop_pty(self, rows=25):
        master, slave = os.openpty()
        fcntl_winsize(slave, rows, 80)
        self.fds.append(master)
        return master, slave

    def test_a_caller_who_stops_reading_costs_nothing_and_a_hang_up_still_ends_the_door(self):
        self.bbs.write('NOEC.CLR', long_notice(60000))
        proc, caller = self.door_on_socket()
        caller.recv(1000)
        self.assertTrue(harness.wait_idle(proc.pid))  # the buffers are full: the door waits
        self.assertLess(cpu_share_over(proc.pid), IDLE_CPU_SHARE)
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        caller.close()
        self.socks.remove(caller)
        self.assertEqual(wait4(proc)[0], 0)

    def test_a_telnet_option_flood_nobody_reads_costs_nothing(self):
        port = harness.free_port()
        env = dict(os.environ, **self.bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port))
        proc = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=self.bbs.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        caller = socket.socket()
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        end = time.time() + 10
        while True:
            try:
                caller.connect(('127.0.0.1', port))
                break
            except OSError:
                self.assertLess(time.time(), end)
                time.sleep(0.05)
        self.socks.append(caller)
        # Every option asked for gets an answer the caller never reads.
        flood = b''.join(bytes([255, 253 if i % 2 else 251, i % 256]) for i in range(30000))
        caller.settimeout(2)
        try:
            caller.sendall(flood)
        except socket.timeout:
            pass  # the door stopped reading: the kernel's buffers are full both ways
        self.assertTrue(harness.wait_idle(proc.pid))
        self.assertLess(cpu_share_over(proc.pid), IDLE_CPU_SHARE)
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        caller.close()
        self.socks.remove(caller)
        self.assertEqual(wait4(proc)[0], 0)

    def test_the_sysops_terminal_closed_without_a_sighup_leaves_the_caller_served(self):
        def controlling_terminal_sighup_ignored():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        # Started with setsid (no session has the terminal: no SIGHUP at all, only EIO and
        # POLLHUP), or on its controlling terminal with SIGHUP ignored (nohup).
        starts = (('setsid', None), ('SIGHUP ignored', controlling_terminal_sighup_ignored))
        for name, preexec in starts:
            with self.subTest(name):
                master, slave = self.sysop_pty()
                proc, caller = self.door_on_socket(stdio=slave, small=False, preexec_fn=preexec)
                os.close(slave)
                screen = read_pty_until(master, b'Quenlow v1.3')
                self.assertIn(b'Quenlow v1.3', screen)
                self.assertIn(b'<ENTER>', read_socket_until(caller, b'<ENTER>'))
                os.close(master)
                self.fds.remove(master)
                self.assertTrue(harness.wait_idle(proc.pid))  # it has seen its terminal go
                self.assertIsNone(proc.poll(), 'the door ended with its terminal')
                self.assertLess(cpu_share_over(proc.pid), IDLE_CPU_SHARE)
                caller.sendall(b'\r')
                self.assertEqual(wait4(proc)[0], 0)

    def test_a_sysops_terminal_nobody_reads_never_holds_the_call(self):
        self.bbs.write('NOEC.CLR', long_notice(30000))
        master, slave = self.sysop_pty()
        proc, caller = self.door_on_socket(stdio=slave, small=False)
        os.close(slave)
        got = read_socket_until(caller, b'<ENTER>', timeout=120)
        self.assertTrue(got.endswith(b'<ENTER>'), got[-100:])
        self.assertIn(b'Notice line 29999 of a long notice', got)
        caller.sendall(b'\r')
        self.assertEqual(wait4(proc)[0], 0)

    def test_a_hang_up_while_xoff_holds_a_long_notice_ends_the_door_at_once(self):
        self.bbs.write('NOEC.CLR', long_notice(60000))
        proc, caller = self.door_on_socket(small=False)
        read_socket_until(caller, b'Notice line 20 ')
        caller.sendall(b'\x13')  # XOFF: the door holds its output
        self.assertTrue(harness.wait_idle(proc.pid))
        cpu_at_hang_up = cpu_seconds(proc.pid)
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        caller.close()
        self.socks.remove(caller)
        status, cpu = wait4(proc)
        self.assertEqual(status, 0)
        # The rest of the notice is not worked through for a line that is gone.
        self.assertLess(cpu - cpu_at_hang_up, 0.1)


def fcntl_winsize(fd, rows, cols):
    import fcntl
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, cols, 0, 0))


def read_pty_until(fd, marker, timeout=10):
    got, end = b'', time.time() + timeout
    while marker not in got and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                got += os.read(fd, 65536)
            except OSError:
                break
    return got


def read_socket_until(sock, marker, timeout=10):
    got, end = b'', time.time() + timeout
    sock.settimeout(0.2)
    while marker not in got and time.time() < end:
        try:
            data = sock.recv(65536)
        except socket.timeout:
            continue
        if not data:
            break
        got += data
    return got


if __name__ == '__main__':
    unittest.main()
