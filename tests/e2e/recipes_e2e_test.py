"""The README's recipes for running the door under a BBS, run as written under the real host
programs they name, the caller on loopback TCP.

Each recipe is a file in docs/recipes/ that the README shows word for word. A test lays out the
recipes' /srv/bbs in a folder of its own (a node directory with its configuration, the caller's
SFDOORS.DAT and the demo's notices), copies the recipe files in with /srv/bbs, the example port
2323, the serial device and the installed door's path made that folder's and this build's,
starts the host program's command line from the recipe and calls in."""
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
RECIPES = os.path.join(TOP, 'docs', 'recipes')
PTY_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pty_door_host.js')
NODE_MODULES = os.path.join(TOP, 'build', 'node-pty', 'node_modules')
NOTICE_TEXT = b'no error correction (no V.42 or MNP)'  # in both demo notices
NOTICE_UTF8 = '╔═'.encode('utf-8')  # the colour notice's box, converted by the host


def wait_until(condition, timeout=15, step=0.05):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ''


def door_environment(pid):
    """The environment a running door was started with."""
    try:
        with open('/proc/%d/environ' % pid, 'rb') as f:
            entries = f.read().split(b'\0')
    except OSError:
        return {}
    return dict(e.decode('utf-8', 'replace').split('=', 1) for e in entries if b'=' in e)


def have(*programs):
    return all(shutil.which(p) for p in programs)


# The callers of the nodes, each node's drop file naming its own.
CALLERS = ('Ada One', 'Bob Two')


class Site:
    """The recipes' /srv/bbs: the door's folder quenlow/ holds the notices, the call log
    quenlow.log and the door commands; each node quenlow/nodeN/ its configuration and drop file.
    For the SF recipes the drop file is SFDOORS.DAT; for ENiGMA, whose drop file lies in a folder
    of its own, each node's configuration names drive E: (GAP) and SFDOORS.DAT stays for the
    notice."""

    def __init__(self, ansi=True, bbs='SF', nodes=2):
        self.dir = tempfile.mkdtemp(prefix='quenlow-site-')
        self.port = harness.free_port()
        self.door_dir = os.path.join(self.dir, 'quenlow')
        os.mkdir(self.door_dir)
        for n in range(1, nodes + 1):
            os.mkdir(self.node(n))
            drop = 'D:\\QUENLOW\\NODE%d' % n if bbs == 'SF' else 'E:\\'
            self.write('quenlow/node%d/quenlow.cfg' % n, harness.crlf([bbs, drop, '', '', '0']))
            self.write('quenlow/node%d/SFDOORS.DAT' % n,
                       harness.sfdoors(name=CALLERS[n - 1], ansi=ansi, line21='FALSE'))
        for name in ('NOEC.CLR', 'NOEC.BBS'):
            shutil.copy(os.path.join(TOP, 'demo', name), self.door_dir)
        self.hosts = []
        self.host_out = os.path.join(self.dir, 'host.out')

    def node(self, n):
        return os.path.join(self.door_dir, 'node%d' % n)

    @property
    def host(self):
        return self.hosts[0] if self.hosts else None

    def write(self, name, data):
        with open(os.path.join(self.dir, name), 'wb') as f:
            f.write(data)

    def install(self, name, extra=()):
        """The recipe file as the site has it: /srv/bbs, port 2323 and /dev/ttyS0 made this
        site's, the installed door this build's; a door command (with the node choice it reads)
        in the door's folder, a host's command beside it. Returns its path."""
        with open(os.path.join(RECIPES, name)) as f:
            text = f.read()
        for old, new in (('/usr/local/bin/quenlow', os.path.abspath(harness.DOOR)),
                         ('/srv/bbs', self.dir), ('2323', str(self.port)),
                         ('/dev/ttyS0', os.path.join(self.dir, 'ttyS0')), *extra):
            text = text.replace(old, new)
        door_file = name.endswith('-door.sh') or name == 'door-node.sh'
        path = os.path.join(self.door_dir if door_file else self.dir, name)
        with open(path, 'w') as f:
            f.write(text)
        shutil.copymode(os.path.join(RECIPES, name), path)
        if name.endswith('-door.sh'):
            self.install('door-node.sh')
        return path

    def env(self):
        return {k: v for k, v in os.environ.items() if not k.startswith('DOOR_') and k != 'SFPATH'}

    def start_host(self, argv, env=None):
        """A host program, in a process group of its own, its output kept for a failure."""
        out = open(self.host_out, 'ab')
        host = subprocess.Popen(argv, cwd=self.dir, env=env or self.env(),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                start_new_session=True)
        out.close()
        self.hosts.append(host)
        return host

    def host_output(self):
        return read_text(self.host_out)

    def log(self):
        return read_text(os.path.join(self.door_dir, 'quenlow.log'))

    def door_pids(self):
        """Doors still running from this site (found by their working directory)."""
        pids = []
        for pid in os.listdir('/proc'):
            if pid.isdigit():
                try:
                    if os.readlink('/proc/%s/cwd' % pid) == self.door_dir:
                        pids.append(int(pid))
                except OSError:
                    pass
        return pids

    def close(self):
        for host in self.hosts:
            if host.poll() is None:
                try:
                    os.killpg(host.pid, signal.SIGTERM)
                    host.wait(timeout=5)
                except (OSError, subprocess.TimeoutExpired):
                    os.killpg(host.pid, signal.SIGKILL)
                    host.wait()
        for pid in self.door_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


class TelnetCaller:
    """The real telnet client on a terminal of its own (a pty): what it shows is what a caller
    sees."""

    def __init__(self, port):
        self.master, slave = os.openpty()
        self.proc = subprocess.Popen(['telnet', '127.0.0.1', str(port)], stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True)
        os.close(slave)
        self.shown = b''

    def _pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.shown += os.read(self.master, 65536)
            except OSError:
                return False
        return True

    def wait_for(self, text, timeout=15):
        end = time.time() + timeout
        while text not in self.shown and time.time() < end:
            if not self._pump(0.1):
                break
        return text in self.shown

    def received(self):
        return self.shown

    def send(self, data):
        os.write(self.master, data)

    def closed_by_door(self, timeout=15):
        return self.wait_for(b'Connection closed by foreign host.', timeout) and \
            wait_until(lambda: self.proc.poll() is not None, timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


class RecipeRun(unittest.TestCase):
    """A recipe run: the caller gets the notice and the <ENTER> prompt, the key ends the door,
    the line closes and the log says how it ended."""

    def setUp(self):
        self.site = Site()
        self.caller = None
        self.callers = []

    def tearDown(self):
        for caller in self.callers:
            caller.close()
        self.site.close()

    def context(self):
        got = ''.join('\ncaller got:\n%r' % c.received()[-800:] for c in self.callers)
        return '\nhost:\n%s\nlog:\n%s%s' % (self.site.host_output(), self.site.log(), got)

    def start_recipe_host(self, recipe, door_scripts, extra=()):
        for script in door_scripts:
            self.site.install(script)
        self.site.start_host(['sh', self.site.install(recipe, extra)])
        self.assertTrue(wait_until(lambda: harness.listening(self.site.port)), self.context())

    def call_and_take_the_notice(self, caller, notice=NOTICE_TEXT):
        self.take_the_notice_on_two_nodes([caller], notice)

    def take_the_notice_on_two_nodes(self, callers, notice=NOTICE_TEXT, check_running=None):
        """Every caller in at once, each on a node of its own (its drop file names its caller),
        then each ends its door with the key."""
        self.callers += callers
        self.caller = callers[0]
        for caller in callers:
            self.assertTrue(caller.wait_for(b'<ENTER>'), self.context())
            self.assertIn(notice, caller.received(), self.context())
        doors = self.site.door_pids()
        self.assertEqual(len(doors), len(callers), self.context())
        # Each door on a node of its own: its own node folder for the notice.
        folders = sorted(door_environment(pid).get('SFPATH', '') for pid in doors)
        self.assertEqual(folders, ['D:\\QUENLOW\\NODE%d' % n for n in range(1, len(callers) + 1)],
                         self.context())
        if check_running:
            check_running()
        for caller in callers:
            caller.send(b'\r')
        for caller in callers:
            self.assertTrue(caller.closed_by_door(), self.context())
        self.assertTrue(wait_until(
            lambda: self.site.log().count("end: the caller's key") == len(callers)),
            self.context())
        started = re.findall(r'start: \w+, caller "([^"]*)"', self.site.log())
        self.assertEqual(sorted(started), sorted(CALLERS[:len(callers)]),
                         'each caller on a node of its own' + self.context())
        self.assertTrue(wait_until(lambda: not self.site.door_pids()), self.context())


class RecipeTest(RecipeRun):
    """One test per recipe and host program."""

    @unittest.skipUnless(have('telnetd', 'telnet', 'socat'), 'needs inetutils-telnetd, '
                         'inetutils-telnet and socat (tools/install-deps installs them)')
    def test_stdio_door_under_telnetd(self):
        self.start_recipe_host('telnetd.sh', ['stdio-door.sh'])
        self.take_the_notice_on_two_nodes([TelnetCaller(self.site.port) for _ in CALLERS])

    @unittest.skipUnless(have('socat'), 'needs socat (tools/install-deps installs it)')
    def test_stdio_door_under_socat_pty(self):
        self.start_recipe_host('socat-pty.sh', ['stdio-door.sh'])
        self.take_the_notice_on_two_nodes([harness.Caller(self.site.port) for _ in CALLERS])

    @unittest.skipUnless(have('socat'), 'needs socat (tools/install-deps installs it)')
    def test_socket_door_under_socat_descriptor_3(self):
        self.start_recipe_host('socat-socket.sh', ['socket-door.sh'])
        self.take_the_notice_on_two_nodes([harness.Caller(self.site.port) for _ in CALLERS])

    @unittest.skipUnless(have('tcpserver'), 'needs ucspi-tcp (tools/install-deps installs it)')
    def test_inetd_door_under_tcpserver(self):
        self.start_recipe_host('tcpserver.sh', ['inetd-door.sh'])
        self.take_the_notice_on_two_nodes([harness.Caller(self.site.port) for _ in CALLERS])

    @unittest.skipUnless(have('tcpserver'), 'needs ucspi-tcp (tools/install-deps installs it)')
    def test_the_descriptor_3_recipe_under_tcpserver_is_refused_by_name(self):
        # The socket host's recipe where the host passes nothing as descriptor 3: the door opens
        # its log there, never takes it for the caller, and names the descriptors it was given.
        self.start_recipe_host('tcpserver.sh', ['socket-door.sh'],
                               extra=[('inetd-door.sh', 'socket-door.sh')])
        caller = harness.Caller(self.site.port)
        self.callers.append(caller)
        self.assertTrue(caller.closed_by_door(), self.context())
        self.assertEqual(caller.received(), b'')
        self.assertTrue(wait_until(lambda: 'ERROR' in self.site.log()), self.context())
        self.assertIn('descriptor 3', self.site.log())
        self.assertIn(': 0, 1!', self.site.log())
        self.assertTrue(wait_until(lambda: not self.site.door_pids()), self.context())

    @unittest.skipUnless(have('ser2net', 'socat'), 'needs ser2net and socat '
                         '(tools/install-deps installs them)')
    def test_serial_door_under_ser2net(self):
        self.site.install('ser2net.yaml')
        self.start_recipe_host('ser2net.sh', [])
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(self.site.dir, 'ttyS0'))))
        # The caller dials in; then the BBS that answered starts the door on its serial port.
        caller = harness.Caller(self.site.port)
        door = subprocess.Popen([self.site.install('serial-door.sh')], env=self.site.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.callers.append(caller)
            self.assertTrue(caller.wait_for(b'<ENTER>'), self.context())
            self.assertIn(NOTICE_TEXT, caller.received())
            caller.send(b'\r')
            self.assertEqual(door.wait(timeout=15), 0, self.context())
            self.assertIn("end: the caller's key", self.site.log())
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()


@unittest.skipUnless(have('node'), 'needs node (tools/install-deps installs nodejs)')
class PtyHostRecipeTest(RecipeRun):
    """The recipes for ENiGMA's door launcher, under a stand-in that keeps its documented rules
    (node-pty, as it uses it; a drop file only when the door's config names dropFileType, in a
    folder of the node's own; the node and that folder only through the arguments' variables)
    and reads the recipe file as written."""

    def setUp(self):
        if not os.path.exists(os.path.join(NODE_MODULES, 'node-pty')):
            self.skipTest('node-pty is not installed in build/node-pty (tools/install-deps '
                          'builds it with npm; it needs node, npm, g++ and the node headers)')
        super().setUp()
        self.site.close()
        self.site = Site(bbs='GAP')

    def start_pty_host(self, config_path, node=1):
        port_file = os.path.join(self.site.dir, 'caller-port-%d' % node)
        env = dict(self.site.env(), NODE_PATH=NODE_MODULES)
        self.site.start_host(['node', PTY_HOST, config_path, port_file, str(node),
                              os.path.join(self.site.dir, 'drop'), CALLERS[node - 1]], env=env)
        self.assertTrue(wait_until(lambda: read_text(port_file)), self.context())
        return int(read_text(port_file))

    def run_pty_host(self, config, door_script, extra=(), notice=NOTICE_UTF8, nodes=1):
        self.site.install(door_script, extra)
        config_path = self.site.install(config)
        ports = [self.start_pty_host(config_path, n) for n in range(1, nodes + 1)]
        # The host reads the door's output as code page 437 and sends the caller UTF-8.
        def each_door_on_its_hosts_node():
            for n, host in enumerate(self.site.hosts, 1):
                doors = [pid for pid in harness.children(host.pid) if pid in self.site.door_pids()]
                self.assertEqual([door_environment(pid).get('SFPATH') for pid in doors],
                                 ['D:\\QUENLOW\\NODE%d' % n], self.context())

        self.take_the_notice_on_two_nodes([harness.Caller(port) for port in ports], notice,
                                          each_door_on_its_hosts_node)
        for host in self.site.hosts:
            self.assertEqual(host.wait(timeout=15), 0, self.context())
        # Each node's door read the drop file the host wrote for that node.
        for n in range(1, nodes + 1):
            self.assertRegex(self.site.log(),
                             r'node %d pid \d+: start: GAP, caller "%s"' % (n, CALLERS[n - 1]))

    def test_stdio_door_under_node_pty_on_two_nodes(self):
        self.run_pty_host('enigma-stdio.hjson', 'stdio-door.sh', nodes=2)

    def test_connect_back_door_under_node_pty_on_two_nodes(self):
        self.run_pty_host('enigma-socket.hjson', 'connect-door.sh', nodes=2)
        self.assertEqual(self.site.log().count('COM1: connects to 127.0.0.1:'), 2)

    def test_without_a_drop_file_type_the_door_finds_no_drop_file(self):
        # The stand-in keeps the host's rule: a config without dropFileType gets no drop file.
        self.site.install('stdio-door.sh')
        with open(self.site.install('enigma-stdio.hjson')) as f:
            config = json.load(f)
        del config['dropFileType']
        path = os.path.join(self.site.dir, 'enigma-no-drop.hjson')
        with open(path, 'w') as f:
            json.dump(config, f)
        caller = harness.Caller(self.start_pty_host(path))
        self.callers.append(caller)
        self.assertTrue(caller.closed_by_door(), self.context())
        self.assertTrue(wait_until(lambda: 'DOOR.SYS' in self.site.log()), self.context())
        self.assertNotIn(b'<ENTER>', caller.received())

    def test_the_stdio_door_when_its_env_is_the_whole_environment(self):
        # An env in the door's config is all the door gets (no PATH, no HOME): the recipe still
        # finds everything, as it names every path itself.
        self.site.install('stdio-door.sh')
        with open(self.site.install('enigma-stdio.hjson')) as f:
            config = json.load(f)
        config['env'] = {'TERM': 'ansi'}
        path = os.path.join(self.site.dir, 'enigma-env.hjson')
        with open(path, 'w') as f:
            json.dump(config, f)
        port = self.start_pty_host(path)
        self.call_and_take_the_notice(harness.Caller(port), notice=NOTICE_UTF8)

    def test_its_conversion_with_each_door_charset(self):
        # The host reads the door's output as code page 437: the door's own bytes come out
        # right (unset, or auto, whose probe the host's terminal never answers as UTF-8); utf8
        # is converted twice.
        garbled = 'Γòö'.encode('utf-8')  # the UTF-8 of ╔ read as code page 437
        for charset, box in (('cp437', NOTICE_UTF8), ('auto', NOTICE_UTF8), ('utf8', garbled)):
            with self.subTest(charset):
                self.tearDown()
                self.setUp()
                self.run_pty_host('enigma-stdio.hjson', 'stdio-door.sh', notice=box, extra=[
                    ('DOOR_COM1=stdio', 'DOOR_COM1=stdio DOOR_CHARSET=' + charset)])
                self.assertIn(NOTICE_TEXT, self.caller.received())

    def test_door32_comm_type_0_door_under_node_pty(self):
        # The sysop's door32.cfg; the host's DOOR32.SYS with comm type 0, as WWIV writes it.
        self.site.write('quenlow/node1/door32.cfg',
                        harness.crlf(['DOOR32', 'D:\\QUENLOW\\NODE1', '', '', '0']))
        self.site.write('quenlow/node1/DOOR32.SYS', harness.crlf(
            ['0', '-1', '0', 'WWIV', '1', CALLERS[0], 'Ada', '50', '2700', '1', '1']))
        self.site.install('door32-stdio-door.sh')
        config = os.path.join(self.site.dir, 'door32.hjson')
        with open(config, 'w') as f:
            f.write('{"cmd": "%s", "args": ["1"], "io": "stdio"}' % os.path.join(
                self.site.door_dir, 'door32-stdio-door.sh'))
        port = self.start_pty_host(config)
        self.call_and_take_the_notice(harness.Caller(port), notice=NOTICE_UTF8)


class RecipesInReadmeTest(unittest.TestCase):
    """The README shows every recipe file word for word, under a link to the file."""

    def test_readme_shows_each_recipe_as_its_file_is(self):
        with open(os.path.join(TOP, 'README.md')) as f:
            readme = f.read()
        shown = {}
        link = r'^\[(docs/recipes/[^\]]+)\]\(\1\):\n\n((?:    .*\n|\n)+)'
        for match in re.finditer(link, readme, re.M):
            block = ''.join(line[4:] + '\n' for line in match.group(2).rstrip('\n').split('\n'))
            shown[match.group(1)] = block
        files = sorted('docs/recipes/' + name for name in os.listdir(RECIPES))
        self.assertEqual(sorted(shown), files, 'every recipe file is shown once, and no other')
        for name in files:
            with open(os.path.join(TOP, name)) as f:
                self.assertEqual(shown[name], f.read(), name)


if __name__ == '__main__':
    unittest.main()
