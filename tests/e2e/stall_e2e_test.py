"""End-to-end: a caller who stops reading in the middle of a long notice, on every kind of line
(a pty and a pipe on standard I/O, an inherited plain or telnet socket, a socket on standard I/O,
a connect-back port, a listening port, a serial line). Once the door's output has backed up in
every buffer between it and the caller, the door waits without using the CPU; when the caller
reads again, the rest of the notice arrives whole and the key ends the door; a hang-up while it
is held ends it at once."""
import os
import re
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from hosts_e2e_test import END, PROMPT_END, HostTestBase  # noqa: E402

# Generous, so that a busy machine never trips it: a door that polls instead of waiting uses the
# whole CPU.
STALLED_CPU_SHARE = 0.2
MEASURE_SECONDS = 1.5
# A door still filling its buffers on a slow build (a sanitizer's) is given this long.
BACK_UP_SECONDS = 90


# The lines that go far past a line whose buffers the host keeps small (a pty, a pipe, a socket
# whose send buffer the host set).
SHORT_NOTICE_LINES = 20000
# The hand-overs in which the door's socket keeps the kernel's own send buffer (the door opened it,
# or the host left it as it was): it grows up to tcp_wmem's maximum.
KERNEL_SIZED = ('connect', 'listen', 'stdio-socket')


def notice_lines(name):
    """Lines enough to go past every buffer of the line; each is about 40 bytes on the wire."""
    if name not in KERNEL_SIZED:
        return SHORT_NOTICE_LINES
    try:
        with open('/proc/sys/net/ipv4/tcp_wmem') as f:
            wmem_max = int(f.read().split()[2])
    except (OSError, ValueError, IndexError):
        wmem_max = 4 << 20
    return wmem_max // 40 + SHORT_NOTICE_LINES


def long_notice(lines):
    return b''.join(b'\x1b[1;3%dmNotice line %d of a long notice\r\n' % (i % 8, i)
                    for i in range(lines))


class ListenHost(hosts._SocketCaller):
    """A host that starts the door on a port of its own (DOOR_COM1=listen:) and connects as the
    caller once the door listens."""

    name = 'listen'

    def start(self, args=('quenlow.cfg',)):
        port = harness.free_port()
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(DOOR_COM1='listen:127.0.0.1:%d,raw' % port),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        if not harness.wait_listening(port):
            raise AssertionError('the door does not listen on port %d' % port)
        self.sock = self._caller_socket()
        self.sock.connect(('127.0.0.1', port))
        return self


class PipeHost(hosts.Host):
    """A host that gives the door two pipes as standard input and output (DOOR_COM1=stdio); a
    hang-up closes both."""

    name = 'stdio-pipe'
    to_door = from_door = None

    def start(self, args=('quenlow.cfg',)):
        door_in, self.to_door = os.pipe()
        self.from_door, door_out = os.pipe()
        for fd in (self.to_door, self.from_door):
            hosts._set_cloexec(fd)
        os.set_blocking(self.from_door, False)
        self.proc = subprocess.Popen([harness.DOOR, *args], cwd=self.bbs.dir,
                                     env=self.env(DOOR_COM1='stdio'), stdin=door_in,
                                     stdout=door_out, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(door_in)
        os.close(door_out)
        return self

    def caller_fd(self):
        return self.from_door

    def _recv(self, timeout):
        if self.from_door is None:
            return None
        ready, _, _ = select.select([self.from_door], [], [], timeout)
        if not ready:
            return b''
        try:
            data = os.read(self.from_door, 65536)
        except BlockingIOError:
            return b''
        return data if data else None

    def _send(self, data):
        try:
            os.write(self.to_door, data)
        except OSError:
            pass  # the door ended after its key

    def hang_up(self):
        for fd in (self.to_door, self.from_door):
            os.close(fd)
        self.to_door = self.from_door = None

    def close(self):
        super().close()
        for fd in (self.to_door, self.from_door):
            if fd is not None:
                os.close(fd)
        self.to_door = self.from_door = None


def every_line_kind():
    return hosts.all_hosts() + [
        ('listen', ListenHost),
        ('stdio-socket', lambda bbs, **kw: hosts.StdioSocketHost(bbs, line='stdio', **kw)),
        ('stdio-pipe', PipeHost),
    ]


class CallerStallTest(HostTestBase):
    def stalled(self, name, make):
        """The door with a caller who read the first lines and then stopped, once its output has
        backed up (the caller's end and the door's end full, neither growing)."""
        self.lines = notice_lines(name)
        self.bbs.write('NOEC.CLR', long_notice(self.lines))
        h = self.start(make, small_buffers=True)
        self.assertTrue(h.read_until(b'Notice line 10 ', timeout=30), bytes(h.got)[-200:])
        self.assertTrue(h.wait_held(timeout=BACK_UP_SECONDS, quiet=0.5),
                        "the door's output did not back up")
        self.assertIsNone(h.proc.poll(), 'the door ended while its caller did not read')
        return h

    def cpu_while_held(self, h):
        """The door's CPU time over MEASURE_SECONDS in which nothing moved on the line, and its
        threads' shares. A kernel-sized send buffer on a busy machine can pause for longer than
        wait_held's quiet time and then take more: a measurement in which the queues moved was
        taken while the door was still sending, and is taken again once they settle. A door that
        spins while it waits moves nothing, so it is still caught."""
        deadline = time.time() + BACK_UP_SECONDS
        self.measured_again = 0
        while True:
            queued, before = h.queued(), harness.cpu_seconds_by_thread(h.proc.pid)
            start = time.time()
            time.sleep(MEASURE_SECONDS)
            after = harness.cpu_seconds_by_thread(h.proc.pid)
            elapsed = time.time() - start
            if h.queued() == queued or time.time() > deadline:
                break
            self.measured_again += 1
            self.assertTrue(h.wait_held(timeout=BACK_UP_SECONDS, quiet=0.5),
                            "the door's output did not back up")
        threads = {t: after[t] - before.get(t, 0.0) for t in after}
        used = sum(threads.values())
        shares = ', '.join('%s %.0f ms' % (t, 1000 * s)
                           for t, s in sorted(threads.items(), key=lambda ts: -ts[1]))
        return used, elapsed, shares

    def test_a_caller_who_stops_reading_costs_no_cpu_and_then_gets_the_rest(self):
        figures = []
        for name, make in every_line_kind():
            with self.subTest(name):
                h = self.stalled(name, make)
                used, elapsed, threads = self.cpu_while_held(h)
                figures.append('%s %.1f%s' % (name, 1000 * used / elapsed,
                                              ' (measured again %d times: the line still moved)'
                                              % self.measured_again if self.measured_again else ''))
                self.assertLess(used, STALLED_CPU_SHARE * elapsed,
                                '%s: %.0f ms of CPU in %.1f s with the caller stalled '
                                '(queued %s; by thread: %s)'
                                % (name, 1000 * used, elapsed, h.queued(), threads))
                # The caller reads again: every line, in order, then the prompt and the key.
                self.assertTrue(h.read_until(b'<ENTER>', timeout=BACK_UP_SECONDS),
                                bytes(h.got)[-200:])
                numbers = [int(n) for n in re.findall(rb'Notice line (\d+) of', bytes(h.got))]
                self.assertEqual(numbers, list(range(self.lines)), '%s: lines lost' % name)
                h.send(b'\r')
                self.assertEqual(h.wait(timeout=20), 0)
                self.assertTrue(h.read_to_end())
                self.assertTrue(bytes(h.got).endswith(END), bytes(h.got)[-100:])
                self.assert_no_sysop_screen(bytes(h.got), name)
        sys.stderr.write('CPU ms per second with the caller stalled: %s\n' % ', '.join(figures))

    def test_a_hang_up_while_the_door_is_held_ends_it_at_once(self):
        # The hand-overs of hosts.all_hosts() are covered by HandOverTest; these are the rest.
        for name, make in every_line_kind()[len(hosts.all_hosts()):]:
            with self.subTest(name):
                h = self.stalled(name, make)
                start = time.time()
                h.hang_up()
                self.assertEqual(h.wait(timeout=20), 0)
                self.assertLess(time.time() - start, PROMPT_END)
                self.assert_no_sysop_screen(bytes(h.got), name)


if __name__ == '__main__':
    unittest.main()
