"""Runs the built door as a sysop would: inside tmux as the local terminal, the caller on a
loopback TCP connection. Each test gets its own tmux server (a private socket) and folder."""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

BUILD = os.environ.get('QUENLOW_BUILD_DIR', os.path.join(os.path.dirname(__file__), '..', '..', 'build', 'debug'))
DOOR = os.path.join(BUILD, 'notice', 'quenlow')


def use_door(test, path):
    """For the rest of test: the hosts start the door at path (an example or a test door) instead
    of the notice; put back when the test ends. Fails the test when path is not built."""
    global DOOR
    test.assertTrue(os.access(path, os.X_OK), 'build the door first: ' + path)
    saved, DOOR = DOOR, path

    def put_back():
        global DOOR
        DOOR = saved
    test.addCleanup(put_back)
TMUX = shutil.which('tmux')

IAC, SB, SE = 255, 250, 240


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def sfdoors(name='John Caller', rate=19200, port=1, ansi=True, line21='FALSE', minutes=45, security=50):
    lines = ['1', name, 'pw', '', str(rate), str(port), str(minutes), '', '', 'TRUE' if ansi else 'FALSE',
             str(security), '', '', '', '', '', '', '', '', '', line21, '', '', '1']
    return crlf(lines)


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def listening(port):
    """True once something listens on the loopback TCP port (read from /proc, without connecting,
    which would take a door's one caller)."""
    for table in ('/proc/net/tcp', '/proc/net/tcp6'):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == '0A' and int(fields[1].rsplit(':', 1)[1], 16) == port:
                        return True
        except OSError:
            pass
    return False


def wait_until(condition, timeout=10, step=0.02):
    """True once condition() is, False when the deadline passed first."""
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(step)
    return bool(condition())


def wait_listening(port, timeout=10):
    return wait_until(lambda: listening(port), timeout)


def wait_idle(pid, timeout=10, quiet=0.5, share=0.01):
    """True once the process used less than `share` of a CPU over the last `quiet` seconds: it
    waits (for room in a full buffer, for a key)."""
    end = time.time() + timeout
    samples = [(time.time(), cpu_seconds(pid))]
    while time.time() < end:
        time.sleep(0.05)
        now = (time.time(), cpu_seconds(pid))
        samples.append(now)
        while len(samples) > 2 and now[0] - samples[1][0] >= quiet:
            samples.pop(0)
        first = samples[0]
        if now[0] - first[0] >= quiet and now[1] - first[1] < share * (now[0] - first[0]):
            return True
    return False


def children(pid):
    """The process's children's PIDs."""
    kids = []
    try:
        for task in os.listdir('/proc/%d/task' % pid):
            with open('/proc/%d/task/%s/children' % (pid, task)) as f:
                kids += [int(k) for k in f.read().split()]
    except OSError:
        pass
    return kids


def tmux_socket_path(name):
    """Where `tmux -L name` keeps its server's socket."""
    base = os.environ.get('TMUX_TMPDIR') or '/tmp'
    return os.path.join(base, 'tmux-%d' % os.getuid(), name)


def kill_tmux(name):
    """Ends the tmux server on the private socket and removes the socket file it leaves."""
    if TMUX:
        subprocess.run([TMUX, '-L', name, 'kill-server'], capture_output=True)
    try:
        os.unlink(tmux_socket_path(name))
    except OSError:
        pass


def read_until(sock, marker, timeout=10):
    """Bytes from a socket until marker came, the peer closed, or the timeout passed."""
    sock.settimeout(timeout)
    got = b''
    while marker not in got:
        data = sock.recv(65536)
        if not data:
            break
        got += data
    return got


def strip_telnet(data):
    """The caller's bytes without the telnet commands the listener sends."""
    out, i = bytearray(), 0
    while i < len(data):
        b = data[i]
        if b != IAC:
            out.append(b)
            i += 1
            continue
        if i + 1 >= len(data):
            break
        cmd = data[i + 1]
        if cmd == IAC:
            out.append(IAC)
            i += 2
        elif cmd in (251, 252, 253, 254):
            i += 3
        elif cmd == SB:
            j = data.find(bytes([IAC, SE]), i)
            i = len(data) if j < 0 else j + 2
        else:
            i += 2
    return bytes(out)


class Bbs:
    """A folder with a configuration file, a drop file and the two notices."""

    def __init__(self, sfdoors_bytes=None, bbs_type='SF'):
        self.dir = tempfile.mkdtemp(prefix='quenlow-e2e-')
        self.write('quenlow.cfg', crlf([bbs_type, 'D:\\', '', '', '0']))
        if sfdoors_bytes is not None:
            self.write('SFDOORS.DAT', sfdoors_bytes)
        self.write('NOEC.CLR', b'\x1b[1;31mColour notice line one\r\n\x1b[0;32mline two\r\n')
        self.write('NOEC.BBS', b'Plain notice line one\r\nline two\r\n')

    def write(self, name, data):
        with open(os.path.join(self.dir, name), 'wb') as f:
            f.write(data)

    def env(self, **extra):
        env = {'DOOR_DRIVE_D': self.dir, 'SFPATH': 'D:\\', 'TERM': 'xterm-256color'}
        env.update(extra)
        return env

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class TmuxDoor:
    """The door running in a tmux pane of 80x25; its exit code lands in a file."""

    def __init__(self, bbs, args=('quenlow.cfg',), env=None, width=80, height=25):
        self.bbs = bbs
        self.sock = 'quenlow-e2e-%d-%d' % (os.getpid(), int(time.time() * 1000) % 100000)
        self.exit_file = os.path.join(bbs.dir, 'exit-code')
        env = env or bbs.env()
        assigns = ' '.join("%s='%s'" % (k, v) for k, v in env.items())
        argv = ' '.join("'%s'" % a for a in args)
        cmd = "cd '%s' && env %s '%s' %s; echo $? > '%s'; sleep 600" % (bbs.dir, assigns, DOOR, argv, self.exit_file)
        self.tmux('new-session', '-d', '-s', 'door', '-x', str(width), '-y', str(height), cmd)
        self.tmux('set-option', '-t', 'door', 'status', 'off')

    def tmux(self, *args):
        return subprocess.run([TMUX, '-L', self.sock, '-f', '/dev/null', *args], capture_output=True, text=True)

    def screen(self, escapes=False):
        args = ['capture-pane', '-p', '-t', 'door']
        if escapes:
            args.insert(2, '-e')
        return self.tmux(*args).stdout.split('\n')

    def keys(self, *keys):
        self.tmux('send-keys', '-t', 'door', *keys)

    def wait_screen(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if any(text in line for line in self.screen()):
                return True
            time.sleep(0.05)
        return False

    def exit_code(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        return None

    def wait_screen_without(self, text, timeout=10):
        return wait_until(lambda: not any(text in line for line in self.screen()), timeout, 0.05)

    def pane_pid(self):
        out = self.tmux('display-message', '-p', '-t', 'door', '#{pane_pid}').stdout.strip()
        return int(out) if out.isdigit() else None

    def close(self):
        kill_tmux(self.sock)


class Caller:
    """The caller's side of a telnet connection to the door's listener."""

    def __init__(self, port, timeout=10):
        end = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(('127.0.0.1', port), timeout=1)
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.05)
        self.sock.settimeout(0.2)
        self.raw = bytearray()

    def pump(self, seconds=0.3):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.sock.recv(65536)
                if not data:
                    return False
                self.raw += data
            except socket.timeout:
                pass
            except OSError:
                return False
        return True

    def wait_for(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.received():
                return True
            if not self.pump(0.1):
                return text in self.received()
        return False

    def received(self):
        return strip_telnet(bytes(self.raw))

    def send(self, data):
        self.sock.sendall(data)

    def closed_by_door(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if not self.pump(0.1):
                return True
        return False

    def close(self):
        self.sock.close()


def cpu_seconds_by_thread(pid):
    """CPU time of each of the process's threads so far ('name/tid': seconds), with nanoseconds'
    precision (schedstat)."""
    times = {}
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/comm' % (pid, task)) as f:
                name = f.read().strip()
            with open('/proc/%d/task/%s/schedstat' % (pid, task)) as f:
                times['%s/%s' % (name, task)] = int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    return times


def cpu_seconds(pid):
    """CPU time of all the process's threads so far, with nanoseconds' precision (schedstat)."""
    return sum(cpu_seconds_by_thread(pid).values())


def wakeups(pid):
    """Times the process's threads went off the CPU and came back so far (context switches)."""
    total = 0
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/status' % (pid, task)) as f:
                for line in f:
                    if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def no_control_sequences(data):
    return b'\x1b' not in data


def caller_text(got):
    """What the caller's terminal shows: telnet commands out, escape sequences out."""
    out, data, i = bytearray(), strip_telnet(bytes(got)), 0
    while i < len(data):
        if data[i] == 0x1B and i + 1 < len(data) and data[i + 1] == ord('['):
            i += 2
            while i < len(data) and not 0x40 <= data[i] <= 0x7E:
                i += 1
            i += 1
            continue
        out.append(data[i])
        i += 1
    return bytes(out)


def door32_node(node, ansi):
    """DOOR32.SYS for "NodeN Caller" on node N, a remote caller at 38400 bps."""
    return crlf(['0', '0', '38400', 'Test BBS 1.0', '7', 'Node%d Caller' % node, 'N%d' % node,
                 '50', '45', '1' if ansi else '0', str(node)])


def write_two_nodes(bbs, ansi):
    """Nodes 1 and 2 of a DOOR32 BBS: nodeN.cfg naming D:\\NODEN, and NODEN/DOOR32.SYS there."""
    for n in (1, 2):
        os.makedirs(os.path.join(bbs.dir, 'NODE%d' % n))
        bbs.write('node%d.cfg' % n, crlf(['DOOR32', 'D:\\NODE%d' % n, '', '', '0']))
        bbs.write('NODE%d/DOOR32.SYS' % n, door32_node(n, ansi))
