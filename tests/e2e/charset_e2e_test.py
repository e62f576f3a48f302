"""End-to-end: DOOR_CHARSET=auto against a real UTF-8 terminal. The caller's terminal is a tmux
pane running tools/telnet-caller --raw (bytes both ways as they come, so tmux itself answers the
door's question); the door, headless, picks UTF-8 and the caller sees the notice's box drawing."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from chat_screen_test import CLIENT  # noqa: E402
from harness import Bbs, TmuxDoor, sfdoors, free_port  # noqa: E402


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class CharsetAutoTest(unittest.TestCase):
    def test_a_utf8_terminal_is_found_and_its_answer_is_no_key(self):
        bbs = Bbs(sfdoors(ansi=True))
        bbs.write('NOEC.CLR', b'\xc9\xcd\xcd\xbb Box \xfe\r\n')
        port = free_port()
        env = dict(os.environ, **bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port, DOOR_CHARSET='auto'))
        door = subprocess.Popen([harness.DOOR, 'quenlow.cfg'], cwd=bbs.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        term = TmuxDoor.__new__(TmuxDoor)
        term.sock = 'quenlow-charset-%d' % os.getpid()
        try:
            self.assertTrue(harness.wait_listening(port))
            term.tmux('new-session', '-d', '-s', 'door', '-x', '80', '-y', '25',
                      "python3 '%s' 127.0.0.1 %d --raw; sleep 600" % (CLIENT, port))
            term.tmux('set-option', '-t', 'door', 'status', 'off')
            self.assertTrue(term.wait_screen('<ENTER>'), '\n'.join(term.screen()))
            screen = term.screen()
            self.assertEqual(screen[0].rstrip(), '\u2554\u2550\u2550\u2557 Box \u25a0', screen)
            # The terminal's cursor report was swallowed: the door still waits for its key.
            self.assertTrue(harness.wait_idle(door.pid))
            self.assertIsNone(door.poll())
            term.keys('Enter')
            self.assertEqual(door.wait(timeout=10), 0)
        finally:
            term.close()
            if door.poll() is None:
                door.kill()
                door.wait()
            bbs.cleanup()


if __name__ == '__main__':
    unittest.main()
