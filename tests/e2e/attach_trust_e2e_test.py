"""End-to-end: the door and quenlow-attach against a hostile local user on a shared machine.

The attacker is another uid (nobody, 65534) and the sysop a third one (4242) or root; the test
changes uid with setpriv and skips those cases, with the reason, when it cannot. The shared
folder is sticky and world-writable, as /tmp is, and neither end takes an attach socket there;
folders of one user's own hold the sockets that pass. A peer written here plants its own socket
at the path quenlow-attach is given; quenlow-attach runs in a tmux pane, and what the pane's terminal took
(its title, the clipboard, the alternate screen, mouse modes, answers sent back) is read from
tmux afterwards. The call log meets a symbolic link planted in a sticky folder, and the sysop's
shell is looked at for a caller's descriptor 1500."""
import json
import os
import pty
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Bbs, sfdoors  # noqa: E402

ATTACH = os.path.join(harness.BUILD, 'tools', 'quenlow-attach', 'quenlow-attach')
ATTACKER = 65534
SYSOP = 4242
SETPRIV = shutil.which('setpriv')
CAN_CHANGE_UID = os.geteuid() == 0 and SETPRIV is not None
WHY_NO_UID = 'needs root and setpriv to run programs as other users'

# What a hostile peer would like the sysop's terminal to do: a window title, a clipboard write,
# a full reset, a DCS query, the alternate screen, mouse reports, and questions whose answers
# would come back as if typed (cursor position, device attributes).
HOSTILE = (b'\x1b]2;PWNED\x07\x1b]52;c;cHduZWQ=\x07\x1bc\x1bP+q544e\x1b\\\x1b[?1049h'
           b'\x1b[?1000h\x1b[6n\x1b[c')
GREETING = b'quenlow-attach 2 ok\n'

# The hostile peer: listens at argv[1] (a socket everybody may connect to), takes one
# connection and plays argv[2]; what it learnt lands in argv[3] as JSON.
PEER = r'''
import json, os, socket, struct, sys
path, mode, report = sys.argv[1], sys.argv[2], sys.argv[3]
HOSTILE = bytes.fromhex(sys.argv[4])
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
os.chmod(path, 0o777)
s.listen(1)
open(report + '.ready', 'w').close()
s.settimeout(30)
out = {'connected': False, 'received': ''}
try:
    c, _ = s.accept()
    out['connected'] = True
    c.settimeout(20)
    got = b''
    def read_some():
        global got
        try:
            data = c.recv(4096)
        except OSError:
            return False
        got += data
        return bool(data)
    if mode == 'screen':
        # A screen whose cells spell the hostile bytes on row 5, then, once the sysop has typed
        # a key (the screen is drawn by then), bytes that are not a screen.
        cells = bytearray(b' \x07' * 2000)
        for i, b in enumerate(HOSTILE):
            cells[(4 * 80 + i) * 2] = b
        c.sendall(GREETING_BYTES + b'S\x06\x07\x04\x00\x00' + bytes(cells))
        while b'K' not in got[6:] and read_some():
            pass
        c.sendall(HOSTILE)
    elif mode == 'raw':
        c.sendall(GREETING_BYTES + HOSTILE)
    elif mode == 'refusal':
        c.sendall(b'quenlow-attach 2 refused: ' + HOSTILE.replace(b'\n', b'') + b'\n')
    while read_some():
        pass
except OSError as e:
    out['error'] = str(e)
out['received'] = got.hex() if out['connected'] else ''
with open(report, 'w') as f:
    json.dump(out, f)
'''.replace('GREETING_BYTES', repr(GREETING))


def as_uid(uid, argv):
    """argv run as uid (and its own group, no others); as it is when that is us."""
    if uid == os.geteuid():
        return list(argv)
    return [SETPRIV, '--reuid=%d' % uid, '--regid=%d' % uid, '--clear-groups', *argv]


def sticky_folder():
    """A fresh folder like /tmp: world-writable, sticky, owned by the test's user."""
    d = tempfile.mkdtemp(prefix='quenlow-trust-')
    os.chmod(d, 0o1777)
    return d


def own_folder(parent, name, uid):
    """A folder of uid's own (0755) in parent: where a door of uid may put its attach socket."""
    d = os.path.join(parent, name)
    os.mkdir(d, 0o755)
    os.chmod(d, 0o755)
    os.chown(d, uid, uid)
    return d


def read_text(path):
    """A file's text; empty while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ''


def wait_until(condition, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Peer:
    """The hostile peer, as uid, listening at path."""

    def __init__(self, folder, path, mode, uid):
        self.report = os.path.join(folder, 'peer-%s.json' % mode)
        script = os.path.join(folder, 'peer.py')
        with open(script, 'w') as f:
            f.write(PEER)
        os.chmod(script, 0o644)
        # The report is written by the peer's uid: a file it may write, made for it.
        for name in (self.report, self.report + '.ready'):
            if os.path.exists(name):
                os.unlink(name)
        self.errors = os.path.join(folder, 'peer-%s.err' % mode)
        with open(self.errors, 'w') as err:
            self.proc = subprocess.Popen(as_uid(uid, [sys.executable, script, path, mode,
                                                      self.report, HOSTILE.hex()]),
                                         stdout=subprocess.DEVNULL, stderr=err)
        if not wait_until(lambda: os.path.exists(self.report + '.ready')):
            raise AssertionError('the peer did not start: %s' % read_text(self.errors))

    def result(self, timeout=30):
        self.proc.wait(timeout=timeout)
        with open(self.report) as f:
            out = json.load(f)
        out['received'] = bytes.fromhex(out['received'])
        return out

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class AttachTrustTest(unittest.TestCase):
    def setUp(self):
        self.folder = sticky_folder()
        self.path = os.path.join(self.folder, 'node1.sock')
        self.tmux_sock = 'quenlow-trust-e2e-%d-%d' % (os.getpid(), int(time.time() * 1000) % 100000)
        self.conf = os.path.join(self.folder, 'tmux.conf')
        with open(self.conf, 'w') as f:
            # An OSC 52 that reached the pane would land in a tmux buffer.
            f.write('set -g set-clipboard on\nset -g status off\n')
        self.peers = []

    def tearDown(self):
        for p in self.peers:
            p.close()
        self.tmux('kill-server')
        shutil.rmtree(self.folder, ignore_errors=True)

    def tmux(self, *args):
        return subprocess.run([harness.TMUX, '-L', self.tmux_sock, '-f', self.conf, *args],
                              capture_output=True, text=True)

    def pane(self, name):
        return self.tmux('capture-pane', '-p', '-J', '-S', '-50', '-t', name).stdout

    def terminal_state(self, name):
        return self.tmux('display-message', '-p', '-t', name,
                         '#{pane_title}|alt #{alternate_on}|mouse #{mouse_any_flag}').stdout.strip()

    def attach(self, name, uid, path=None):
        """quenlow-attach as uid in a tmux pane whose title is set first; its exit code and the
        terminal's modes before and after land in files."""
        base = os.path.join(self.folder, name)
        cmd = ("printf '\\033]2;sysop-title\\033\\\\'; stty -a > '%s.before'; %s '%s'; echo $? > '%s.exit'; "
               "stty -a > '%s.after'; sleep 600" % (
                   base, ' '.join("'%s'" % a for a in as_uid(uid, [ATTACH])), path or self.path, base,
                   base))
        self.tmux('new-session', '-d', '-s', name, '-x', '80', '-y', '25', cmd)
        return base

    def exit_code(self, base, timeout=10):
        name = base + '.exit'
        if not wait_until(lambda: read_text(name).strip(), timeout):
            return None
        return int(read_text(name))

    def peer(self, mode, uid, path=None):
        p = Peer(self.folder, path or self.path, mode, uid)
        self.peers.append(p)
        return p

    def assert_terminal_untouched(self, name, base):
        self.assertEqual(self.terminal_state(name), 'sysop-title|alt 0|mouse 0', self.pane(name))
        self.assertEqual(self.tmux('list-buffers').stdout, '', 'a clipboard write reached the pane')
        # The shell writes the modes after the exit code: read them once the file is whole.
        before = read_text(base + '.before')
        wait_until(lambda: read_text(base + '.after').endswith('\n') and
                   read_text(base + '.after').count('\n') == before.count('\n'))
        self.assertEqual(read_text(base + '.after'), before, 'the terminal modes were not put back')

    def test_the_oracle_sees_what_reaches_a_terminal(self):
        # The same bytes written straight to a pane change everything the tests below look at.
        hostile = os.path.join(self.folder, 'hostile.bin')
        with open(hostile, 'wb') as f:
            f.write(HOSTILE)
        self.tmux('new-session', '-d', '-s', 'raw', '-x', '80', '-y', '25',
                  "printf '\\033]2;sysop-title\\033\\\\'; cat '%s'; sleep 600" % hostile)
        self.assertTrue(wait_until(lambda: self.terminal_state('raw') == 'PWNED|alt 1|mouse 1'),
                        self.terminal_state('raw'))
        self.assertIn('pwned', self.tmux('list-buffers').stdout)

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_a_socket_planted_by_another_user_is_refused_before_anything_is_shown(self):
        peer = self.peer('raw', ATTACKER)
        base = self.attach('sysop', SYSOP)
        self.assertEqual(self.exit_code(base), 1, self.pane('sysop'))
        self.assertIn('refused: %s belongs to uid %d, not to you (uid %d): not your door'
                      % (self.path, ATTACKER, SYSOP), self.pane('sysop'))
        self.assert_terminal_untouched('sysop', base)
        peer.proc.kill()
        peer.proc.wait()
        self.assertFalse(os.path.exists(peer.report), 'quenlow-attach connected to the stranger')

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_a_listener_that_is_not_the_sockets_owner_is_refused(self):
        # The file looked at is the sysop's (as after a swap between the look and the connect),
        # the program listening is the attacker's: the peer's credentials give it away.
        # (Bound in the shared folder, then moved into the sysop's own: a socket keeps its
        # listener, so only the credentials are left to tell.)
        peer = self.peer('raw', ATTACKER)
        path = os.path.join(own_folder(self.folder, 'sysops', SYSOP), 'node1.sock')
        os.rename(self.path, path)
        os.chown(path, SYSOP, SYSOP, follow_symlinks=False)
        base = self.attach('sysop', SYSOP, path=path)
        self.assertEqual(self.exit_code(base), 1, self.pane('sysop'))
        self.assertIn('runs as uid %d, not as the socket\'s owner (uid %d): not a door'
                      % (ATTACKER, SYSOP), self.pane('sysop'))
        self.assert_terminal_untouched('sysop', base)
        got = peer.result()
        self.assertTrue(got['connected'])
        self.assertEqual(got['received'], b'', 'the sysop\'s terminal size or keys reached it')

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_a_folder_another_user_can_change_is_refused(self):
        theirs = os.path.join(self.folder, 'theirs')
        os.mkdir(theirs, 0o755)
        os.chown(theirs, ATTACKER, ATTACKER)
        everyones = os.path.join(self.folder, 'everyones')
        os.mkdir(everyones)
        os.chmod(everyones, 0o777)
        for name, folder, want in (
                ('theirs', theirs, 'the folder %s belongs to uid %d, not to uid %d or root'
                 % (theirs, ATTACKER, SYSOP)),
                ('everyones', everyones, 'the folder %s is writable by every user and not sticky'
                 % everyones),
                ('sticky', self.folder, 'the folder %s is writable by every user (sticky or not'
                 % self.folder)):
            with self.subTest(name):
                # The socket and its listener are the sysop's own: only the folder is wrong.
                # (Bound where the sysop may, then moved there: a socket keeps its listener.)
                made = os.path.join(self.folder, 'made-%s.sock' % name)
                peer = self.peer('raw', SYSOP, path=made)
                path = os.path.join(folder, 'node1-%s.sock' % name)
                os.rename(made, path)
                name = 'sysop-' + name
                base = self.attach(name, SYSOP, path=path)
                self.assertEqual(self.exit_code(base), 1, self.pane(name))
                self.assertIn(want, self.pane(name))
                self.assert_terminal_untouched(name, base)
                peer.close()

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_a_squatter_in_a_sticky_folder_gets_nothing_from_root(self):
        # Another user binds the path a root door would use in a /tmp-like folder: the door would
        # not start, and root's quenlow-attach must not take the squatter for that door.
        peer = self.peer('raw', SYSOP)
        base = self.attach('root', 0)
        self.assertEqual(self.exit_code(base), 1, self.pane('root'))
        self.assertIn('refused: the folder %s belongs to uid %d, not to the socket\'s owner (uid %d)'
                      % (self.folder, os.stat(self.folder).st_uid, SYSOP), self.pane('root'))
        self.assert_terminal_untouched('root', base)
        peer.proc.kill()
        peer.proc.wait()
        self.assertFalse(os.path.exists(peer.report), 'root\'s quenlow-attach connected to it')

    def test_a_peer_that_passes_the_checks_can_only_paint_characters(self):
        # Root may attach to any user's door in a folder of that user's own, so a root sysop
        # takes the attacker's socket there for a door; as another user the peer is our own.
        sysop = 0 if CAN_CHANGE_UID else os.geteuid()
        attacker = ATTACKER if CAN_CHANGE_UID else os.geteuid()
        theirs = own_folder(self.folder, 'theirs', attacker)
        path = os.path.join(theirs, 'node1.sock')
        for mode in ('screen', 'raw', 'refusal'):
            with self.subTest(mode):
                if os.path.exists(path):
                    os.unlink(path)
                peer = self.peer(mode, attacker, path=path)
                name = 'sysop-' + mode
                base = self.attach(name, sysop, path=path)
                if mode == 'screen':
                    # The cells are drawn as the PC's glyphs: ESC is an arrow, BEL a bullet.
                    self.assertTrue(wait_until(lambda: '\u2190]2;PWNED\u2022' in self.pane(name)),
                                    self.pane(name))
                    self.tmux('send-keys', '-t', name, 'x')
                self.assertEqual(self.exit_code(base), 1, self.pane(name))
                want = {'screen': 'the door sent something that is not a screen',
                        'raw': 'the door sent something that is not a screen',
                        'refusal': 'refused: \\x1B]2;PWNED\\x07\\x1B]52;c;cHduZWQ=\\x07\\x1Bc'}[mode]
                self.assertIn(want, self.pane(name))
                self.assert_terminal_untouched(name, base)
                got = peer.result()
                # The sysop's size, and the key typed on purpose; never a terminal's answer.
                received = got['received']
                self.assertTrue(received.startswith(b'W\x04' + struct.pack('>HH', 25, 80)), received)
                self.assertEqual(received[6:], b'K\x01x' if mode == 'screen' else b'', received)
                peer.close()
                self.tmux('kill-session', '-t', name)


class DoorSysopFolderTest(unittest.TestCase):
    """The door refuses to listen in a folder another user could change."""

    def setUp(self):
        self.folder = sticky_folder()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_door(self, bbs, uid, sysop, log):
        ours, theirs = socket.socketpair()
        env = dict(os.environ)
        for name in ('DOOR_COM1', 'DOOR_COM2', 'DOOR_COM3', 'DOOR_COM4', 'COMSPEC'):
            env.pop(name, None)
        env.update(bbs.env(DOOR_COM1='fd:%d,raw' % theirs.fileno(), DOOR_SYSOP=sysop, DOOR_LOG=log))
        proc = subprocess.Popen(as_uid(uid, [harness.DOOR, 'quenlow.cfg']), cwd=bbs.dir, env=env,
                                pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        theirs.close()
        return proc, ours

    def uids(self):
        return [os.geteuid()] + ([SYSOP] if CAN_CHANGE_UID else [])

    def test_an_unsafe_folder_is_a_start_up_report(self):
        everyones = os.path.join(self.folder, 'everyones')
        os.mkdir(everyones)
        os.chmod(everyones, 0o777)
        # A sticky folder such as /tmp: another user could bind the path before the door.
        cases = [('everyones', everyones, 'is writable by every user and not sticky'),
                 ('sticky', self.folder, 'the folder %s is writable by every user (sticky or not, '
                  'anyone may take the path first); use the node\'s folder, or /run/quenlow'
                  % self.folder)]
        if CAN_CHANGE_UID:
            theirs = os.path.join(self.folder, 'theirs')
            os.mkdir(theirs, 0o777)
            os.chmod(theirs, 0o777 | stat.S_ISVTX)
            os.chown(theirs, ATTACKER, ATTACKER)
            cases.append(('theirs', theirs, 'belongs to uid %d' % ATTACKER))
        for uid in self.uids():
            for name, folder, want in cases:
                with self.subTest(uid=uid, folder=name):
                    bbs = Bbs(sfdoors(ansi=True))
                    try:
                        os.chmod(bbs.dir, 0o755)
                        log = os.path.join(bbs.dir, 'door.log')
                        open(log, 'w').close()
                        if uid != os.geteuid():
                            for f in os.listdir(bbs.dir):
                                os.chown(os.path.join(bbs.dir, f), uid, uid)
                            os.chown(bbs.dir, uid, uid)
                        sock = os.path.join(folder, 'node-%d.sock' % uid)
                        proc, caller = self.start_door(bbs, uid, sock, log)
                        _, err = proc.communicate(timeout=20)
                        self.assertEqual(proc.returncode, 0)
                        err = err.decode('utf-8', 'replace')
                        self.assertIn('DOOR_SYSOP %s' % sock, err)
                        self.assertIn(want, err)
                        with open(log) as f:
                            self.assertIn(want, f.read())
                        self.assertFalse(os.path.exists(sock), 'the door listened there')
                        caller.settimeout(5)
                        self.assertEqual(caller.recv(100), b'', 'the caller got something')
                        caller.close()
                    finally:
                        bbs.cleanup()

    def test_the_nodes_folder_is_fine_and_the_door_answers_its_own_user_and_root(self):
        bbs = Bbs(sfdoors(ansi=True))
        uid = SYSOP if CAN_CHANGE_UID else os.geteuid()
        try:
            os.chmod(bbs.dir, 0o755)
            for f in os.listdir(bbs.dir):
                os.chown(os.path.join(bbs.dir, f), uid, uid)
            os.chown(bbs.dir, uid, uid)
            sock = os.path.join(bbs.dir, 'node1.sock')
            log = os.path.join(bbs.dir, 'door.log')
            proc, caller = self.start_door(bbs, uid, sock, log)
            harness.read_until(caller, b'<ENTER>')
            self.assertTrue(wait_until(lambda: os.path.exists(sock)))
            self.assertEqual(os.lstat(sock).st_uid, uid)
            # The door's own user, then root (when the door is another user's): both let in.
            for who in sorted({uid, os.geteuid()}):
                probe = subprocess.run(as_uid(who, [sys.executable, '-c', PROBE, sock]),
                                       capture_output=True, timeout=20)
                self.assertEqual(probe.stdout, GREETING, (who, probe.stderr))
            caller.sendall(b'\r')
            proc.communicate(timeout=20)
            self.assertEqual(proc.returncode, 0)
            caller.close()
        finally:
            if proc.poll() is None:
                proc.kill()
            bbs.cleanup()


# A client that reads the door's greeting line and goes.
PROBE = r'''
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(b'W\x04' + struct.pack('>HH', 25, 80))
got = b''
while not got.endswith(b'\n'):
    data = s.recv(1)
    if not data:
        break
    got += data
sys.stdout.buffer.write(got)
'''


class CallLogLinkTest(unittest.TestCase):
    """DOOR_LOG where another user planted a symbolic link: a sticky folder, or their own."""

    def setUp(self):
        self.folder = sticky_folder()
        self.secret = os.path.join(tempfile.mkdtemp(prefix='quenlow-secret-'), 'shadow')
        with open(self.secret, 'w') as f:
            f.write('root-only\n')
        os.chmod(self.secret, 0o666 if not CAN_CHANGE_UID else 0o600)
        os.chmod(os.path.dirname(self.secret), 0o755)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(os.path.dirname(self.secret), ignore_errors=True)

    def run_door(self, uid, log):
        bbs = Bbs(sfdoors(ansi=True, name='Mallory \x1b]2;x\x07'))
        try:
            os.chmod(bbs.dir, 0o755)
            for f in os.listdir(bbs.dir):
                os.chown(os.path.join(bbs.dir, f), uid, uid)
            os.chown(bbs.dir, uid, uid)
            ours, theirs = socket.socketpair()
            env = dict(os.environ)
            for name in ('DOOR_COM1', 'DOOR_COM2', 'DOOR_COM3', 'DOOR_COM4', 'DOOR_SYSOP'):
                env.pop(name, None)
            env.update(bbs.env(DOOR_COM1='fd:%d,raw' % theirs.fileno(), DOOR_LOG=log))
            proc = subprocess.Popen(as_uid(uid, [harness.DOOR, 'quenlow.cfg']), cwd=bbs.dir, env=env,
                                    pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            theirs.close()
            got = harness.read_until(ours, b'<ENTER>')
            if b'<ENTER>' in got:
                ours.sendall(b'\r')
            _, err = proc.communicate(timeout=20)
            ours.close()
            return proc.returncode, got, err.decode('utf-8', 'replace')
        finally:
            bbs.cleanup()

    def plant(self, name, owner):
        link = os.path.join(self.folder, name)
        os.symlink(self.secret, link)
        os.chown(link, owner, owner, follow_symlinks=False)
        return link

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_another_users_link_is_not_followed(self):
        for uid in (0, SYSOP):
            with self.subTest(uid=uid):
                link = self.plant('door-%d.log' % uid, ATTACKER)
                code, caller_got, err = self.run_door(uid, link)
                self.assertEqual(code, 0)
                self.assertIn('DOOR_LOG refused: %s is a symbolic link of uid %d in the sticky folder'
                              % (link, ATTACKER), err)
                self.assertEqual(caller_got, b'', 'the door went on to the caller')
                with open(self.secret) as f:
                    self.assertEqual(f.read(), 'root-only\n')

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_the_doors_own_link_to_another_users_link_is_not_followed(self):
        for uid in (0, SYSOP):
            with self.subTest(uid=uid):
                planted = self.plant('planted-%d' % uid, ATTACKER)
                own = tempfile.mkdtemp(prefix='quenlow-own-')
                try:
                    os.chmod(own, 0o755)
                    os.chown(own, uid, uid)
                    link = os.path.join(own, 'door.log')
                    os.symlink(planted, link)
                    os.chown(link, uid, uid, follow_symlinks=False)
                    code, caller_got, err = self.run_door(uid, link)
                    self.assertEqual(code, 0)
                    self.assertIn('DOOR_LOG refused: %s is a symbolic link of uid %d in the sticky '
                                  'folder' % (planted, ATTACKER), err)
                    self.assertEqual(caller_got, b'', 'the door went on to the caller')
                    with open(self.secret) as f:
                        self.assertEqual(f.read(), 'root-only\n')
                finally:
                    shutil.rmtree(own, ignore_errors=True)

    @unittest.skipUnless(CAN_CHANGE_UID, WHY_NO_UID)
    def test_a_folder_another_user_owns_is_refused(self):
        # Not sticky, so the kernel's protected-symlinks rule would follow the owner's link: the
        # folder's owner could make the door create or append to any file.
        for uid in (0, SYSOP):
            for planted in (True, False):
                with self.subTest(uid=uid, planted=planted):
                    theirs = tempfile.mkdtemp(prefix='quenlow-theirs-')
                    try:
                        os.chmod(theirs, 0o755)
                        os.chown(theirs, ATTACKER, ATTACKER)
                        log = os.path.join(theirs, 'door.log')
                        if planted:
                            os.symlink(self.secret, log)
                            os.chown(log, ATTACKER, ATTACKER, follow_symlinks=False)
                        code, caller_got, err = self.run_door(uid, log)
                        self.assertEqual(code, 0)
                        self.assertIn('DOOR_LOG refused: the folder %s belongs to uid %d, not to '
                                      'the door\'s user (uid %d) or root' % (theirs, ATTACKER, uid),
                                      err)
                        self.assertEqual(caller_got, b'', 'the door went on to the caller')
                        with open(self.secret) as f:
                            self.assertEqual(f.read(), 'root-only\n')
                        self.assertEqual(os.path.lexists(log), planted, 'the door created the log')
                    finally:
                        shutil.rmtree(theirs, ignore_errors=True)

    def test_the_doors_own_link_is_followed(self):
        uid = os.geteuid()
        link = self.plant('door.log', uid)
        code, caller_got, err = self.run_door(uid, link)
        self.assertEqual(code, 0, err)
        self.assertIn(b'<ENTER>', caller_got)
        with open(self.secret) as f:
            text = f.read()
        self.assertTrue(text.startswith('root-only\n'))
        self.assertIn('caller "Mallory \\x1B]2;x\\x07"', text)
        self.assertIn('end: the caller\'s key', text)


class ShellDescriptorTest(unittest.TestCase):
    """The sysop's shell (Alt+D on the local console) never holds the caller's line."""

    def test_a_caller_on_descriptor_1500_is_not_in_the_shell_or_what_it_leaves_running(self):
        bbs = Bbs(sfdoors(ansi=True))
        master, slave = pty.openpty()
        ours, theirs = socket.socketpair()
        out = os.path.join(bbs.dir, 'fds.txt')
        bg = os.path.join(bbs.dir, 'bg.pid')
        shell = os.path.join(bbs.dir, 'shell.sh')
        with open(shell, 'w') as f:
            f.write('#!/bin/sh\nsleep 300 </dev/null >/dev/null 2>&1 &\necho $! > %s\n'
                    'ls /proc/$$/fd > %s.tmp && mv %s.tmp %s\n' % (bg, out, out, out))
        os.chmod(shell, 0o755)
        # The console's bytes are read away, as a terminal would.
        stop = threading.Event()

        def drain():
            while not stop.is_set():
                try:
                    if not os.read(master, 65536):
                        return
                except OSError:
                    return

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        bg_pid = None
        proc = None
        try:
            os.dup2(theirs.fileno(), 1500)
            theirs.close()
            env = dict(os.environ)
            for name in ('DOOR_COM1', 'DOOR_COM2', 'DOOR_COM3', 'DOOR_COM4', 'DOOR_SYSOP',
                         'COMSPEC'):
                env.pop(name, None)
            env.update(bbs.env(DOOR_COM1='fd:1500,raw', SHELL=shell))
            proc = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=bbs.dir, env=env,
                                    pass_fds=[1500], stdin=slave, stdout=slave,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(1500)
            os.close(slave)
            self.assertIn(b'<ENTER>', harness.read_until(ours, b'<ENTER>'))
            os.write(master, b'\x1bd')  # Alt+D
            self.assertIn(b'dropped to DOS', harness.read_until(ours, b'dropped to DOS'))
            self.assertTrue(wait_until(lambda: os.path.exists(out) and os.path.exists(bg)))
            with open(out) as f:
                fds = f.read().split()
            self.assertNotIn('1500', fds)
            self.assertIn('2', fds)
            with open(bg) as f:
                bg_pid = int(f.read())
            ours.sendall(b'\r')
            self.assertEqual(proc.wait(timeout=20), 0)
            # The door is gone and the shell's leftover still runs: the caller's line is closed.
            self.assertTrue(os.path.exists('/proc/%d' % bg_pid))
            self.assertNotIn('1500', os.listdir('/proc/%d/fd' % bg_pid))
            ours.settimeout(5)
            try:
                while ours.recv(65536):
                    pass
            except socket.timeout:
                self.fail('the caller\'s line stays open after the door ended')
        finally:
            if bg_pid:
                try:
                    os.kill(bg_pid, 9)
                except ProcessLookupError:
                    pass
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
            stop.set()
            os.close(master)
            ours.close()
            bbs.cleanup()


if __name__ == '__main__':
    unittest.main()
