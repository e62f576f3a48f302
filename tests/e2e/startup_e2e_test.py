"""End-to-end: the door's start-up under hosts that hand over the caller in ways a sysop can get
wrong. A descriptor the door opened itself, or a file, is never taken as the caller's line; a
remote caller on a port with no line is refused; DOOR32.SYS comm type 0 with DOOR_COM1 set is a
caller. Every refusal reaches the sysop (standard error, the call log), never the caller, and the
door ends at once with exit code 0."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, sfdoors  # noqa: E402

NOTICE_MARK = b'Colour notice line one'

# A DOOR32.SYS as a Linux BBS writes it for a native door: comm type 0 whatever the line is,
# LF line ends (WWIV's, with minutes in place of its seconds).
DOOR32_COMM_TYPE_0 = b'0\n0\n38400\nWWIV \n7\nAda Lovelace\nCOUNTESS\n77\n42\n1\n3\n'


def door32(comm, handle):
    return harness.crlf([str(comm), str(handle), '38400', 'Test BBS 1.0', '7', 'Ada Lovelace',
                         'Countess', '50', '45', '1', '1'])


class StartupTestBase(unittest.TestCase):
    def setUp(self):
        self.bbs = Bbs(sfdoors(ansi=True))
        self.log = os.path.join(self.bbs.dir, 'calls.log')
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        self.bbs.cleanup()

    def start(self, host):
        self.hosts.append(host)
        return host.start()

    def logged(self):
        try:
            with open(self.log, encoding='utf-8') as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def assert_refused(self, h, report):
        """The door ended at once with exit code 0, the caller got nothing, and the sysop got
        the report on standard error and in the call log."""
        self.assertEqual(h.wait(), 0)
        err = h.err_text()
        self.assertTrue(h.read_to_end(), 'the door left the line open')
        self.assertEqual(bytes(h.got), b'', 'the caller got the report')
        self.assertIn('quenlow: ERROR: ' + report, err)
        log = self.logged()
        # The log writes a backslash as \x5C.
        self.assertIn(': ERROR: ' + report.replace('\\', '\\x5C'), log)
        self.assertNotIn('start:', log)


class StdioSocketHostTest(StartupTestBase):
    """The caller's socket on descriptors 0 and 1, as tcpserver and inetd hand it over."""

    def test_the_recipes_for_a_socket_on_standard_input_and_output(self):
        for line in ('fd:0,raw', 'stdio'):
            with self.subTest(line):
                h = self.start(hosts.StdioSocketHost(self.bbs, line=line))
                self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
                self.assertIn(NOTICE_MARK, bytes(h.got))
                h.send(b'\r')
                self.assertEqual(h.wait(), 0)

    def test_door32_comm_type_1_with_descriptor_0(self):
        bbs = Bbs(sfdoors(ansi=True), bbs_type='DOOR32')
        self.addCleanup(bbs.cleanup)
        bbs.write('DOOR32.SYS', door32(1, 0))
        h = self.start(hosts.StdioSocketHost(bbs, line=None))
        self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
        self.assertIn(NOTICE_MARK, bytes(h.got))
        h.send(b'\r')
        self.assertEqual(h.wait(), 0)

    def test_a_descriptor_the_door_opened_itself_is_never_the_callers(self):
        # The door's own call log opens as descriptor 3: a recipe written for hosts that pass
        # the socket on 3 must not make the log the caller's line.
        h = self.start(hosts.StdioSocketHost(self.bbs, line='fd:3,raw',
                                             extra_env={'DOOR_LOG': self.log}))
        # Standard error is the host's pipe, so it is among those that could be the line.
        self.assert_refused(h, 'DOOR_COM1: fd:3,raw: descriptor 3 was not handed to the door '
                               '(the door opened it itself); those the door was given that can '
                               'be: 0, 1, 2!\n')
        for line in self.logged().splitlines():
            self.assertRegex(line, r'^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \d+ pid \d+: ', line)

    def test_a_regular_file_as_the_door32_handle_is_refused_and_left_unchanged(self):
        bbs = Bbs(sfdoors(ansi=True), bbs_type='DOOR32')
        self.addCleanup(bbs.cleanup)
        self.log = os.path.join(bbs.dir, 'calls.log')
        host_file = os.path.join(bbs.dir, 'host-node.dat')
        with open(host_file, 'wb') as f:
            f.write(b'the host keeps its node here\n')
        fd = os.open(host_file, os.O_RDWR)
        try:
            bbs.write('DOOR32.SYS', door32(2, fd))
            h = self.start(hosts.StdioSocketHost(bbs, line=None, pass_fds=(fd,),
                                                 extra_env={'DOOR_LOG': self.log}))
            self.assert_refused(h, "The caller's line in D:\\DOOR32.SYS: descriptor %d is a "
                                   "regular file, not a caller's line" % fd)
        finally:
            os.close(fd)
        with open(host_file, 'rb') as f:
            self.assertEqual(f.read(), b'the host keeps its node here\n')

    def test_a_remote_caller_on_a_port_with_no_line_is_refused(self):
        self.bbs.write('SFDOORS.DAT', sfdoors(ansi=True, port=2))
        h = self.start(hosts.StdioSocketHost(self.bbs, line='fd:0,raw',
                                             extra_env={'DOOR_LOG': self.log}))
        self.assert_refused(h, 'The caller is on COM2, which has no line: set DOOR_COM2 to the '
                               "caller's line (only DOOR_COM1 is set)!")


class Door32CommTypeZeroTest(StartupTestBase):
    """A Linux BBS writes DOOR32.SYS comm type 0 for every native door; DOOR_COM1 names the line."""

    def test_comm_type_0_with_door_com1_shows_the_notice(self):
        for make in (lambda bbs: hosts.InheritedSocketHost(bbs, raw=True),
                     lambda bbs: hosts.StdioSocketHost(bbs, line='stdio')):
            bbs = Bbs(sfdoors(ansi=True), bbs_type='DOOR32')
            self.addCleanup(bbs.cleanup)
            bbs.write('DOOR32.SYS', DOOR32_COMM_TYPE_0)
            h = self.start(make(bbs))
            with self.subTest(h.name):
                self.assertTrue(h.read_until(b'<ENTER>'), bytes(h.got))
                self.assertIn(NOTICE_MARK, bytes(h.got))
                h.send(b'\r')
                self.assertEqual(h.wait(), 0)


if __name__ == '__main__':
    unittest.main()
