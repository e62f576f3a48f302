"""End-to-end: what the caller's terminal shows, screen by screen. The caller's terminal is a
tmux pane running tools/telnet-caller, either as a VT-style terminal (code page 437 shown in
UTF-8, nothing else changed: a form feed is a line feed, ESC[2J leaves the cursor where it is)
or as the ANSI-BBS terminal it is by default. Its rows 1 to 23 must equal the sysop's after
the notice, after F10 and after Esc."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Bbs, TmuxDoor, sfdoors, free_port, listening  # noqa: E402,F401

CLIENT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'telnet-caller'))


def rows(screen):
    return [line.rstrip() for line in screen[:23]]


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class ChatScreenTest(unittest.TestCase):
    CASES = [
        # name, drop file says ANSI, telnet-caller option, compare the notice screen too
        ('ANSI caller on a VT-style terminal', True, '--vt', True),
        ('ANSI answer only, VT-style terminal', False, '--vt', False),
        ('ANSI caller on a BBS terminal', True, '', True),
    ]

    def start(self, ansi, option):
        self.bbs = Bbs(sfdoors(ansi=ansi))
        port = free_port()
        self.door = TmuxDoor(self.bbs, env=self.bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port))
        self.assertTrue(harness.wait_listening(port))
        self.door.tmux('new-session', '-d', '-s', 'caller', '-x', '80', '-y', '25',
                       "python3 '%s' 127.0.0.1 %d %s; sleep 600" % (CLIENT, port, option))

    def caller_screen(self):
        return self.door.tmux('capture-pane', '-p', '-t', 'caller').stdout.split('\n')

    def caller_keys(self, *keys):
        self.door.tmux('send-keys', '-t', 'caller', *keys)

    def assert_same_screens(self, stage, timeout=10):
        end = time.time() + timeout
        while True:
            sysop, caller = rows(self.door.screen()), rows(self.caller_screen())
            if sysop == caller or time.time() > end:
                break
            time.sleep(0.05)
        self.assertEqual(caller, sysop, '%s\ncaller:\n%s\nsysop:\n%s' % (stage, '\n'.join(caller), '\n'.join(sysop)))

    def test_the_callers_screen_follows_the_sysops(self):
        for name, ansi, option, notice in self.CASES:
            with self.subTest(name):
                try:
                    self.start(ansi, option)
                    self.assertTrue(self.door.wait_screen('<ENTER>'))
                    end = time.time() + 10
                    while not any('<ENTER>' in line for line in self.caller_screen()) and time.time() < end:
                        time.sleep(0.05)
                    if notice:
                        self.assert_same_screens('notice')
                    self.door.keys('F10')
                    self.assertTrue(self.door.wait_screen(' Chat Mode '))
                    self.assert_same_screens('chat opened')
                    # Both sides type, so the cursor is away from home when chat ends.
                    self.door.keys('Hello caller')
                    self.assertTrue(self.door.wait_screen('Hello caller'))
                    self.caller_keys('hi sysop')
                    self.assertTrue(self.door.wait_screen('hi sysop'))
                    self.assert_same_screens('chatting')
                    self.door.keys('Escape')
                    end = time.time() + 10
                    while any(' Chat Mode ' in line for line in self.door.screen()) and time.time() < end:
                        time.sleep(0.05)
                    self.assertTrue(self.door.wait_screen('<ENTER>'))
                    self.assert_same_screens('chat ended')
                    self.door.keys('F9')
                    self.assertEqual(self.door.exit_code(), 0)
                finally:
                    self.door.close()
                    self.bbs.cleanup()


if __name__ == '__main__':
    unittest.main()
