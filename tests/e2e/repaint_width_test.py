"""End-to-end: the repaint after chat on callers' terminals wider than 80 columns. The caller's
terminal is a tmux pane running tools/telnet-caller as a VT-style terminal; its window is
resized to 80, 100 and 132 columns before chat, and after Esc its rows 1 to 23 must show the
sysop's picture row for row, for a caller with ANSI graphics (each row positioned) and for one
whose drop file says no ANSI (characters only, each row ended by CR LF)."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Bbs, TmuxDoor, sfdoors, free_port  # noqa: E402
from chat_screen_test import CLIENT, listening, rows  # noqa: E402


@unittest.skipUnless(harness.TMUX, 'tmux is not installed')
class RepaintWidthTest(unittest.TestCase):
    def start(self, ansi):
        self.bbs = Bbs(sfdoors(ansi=ansi))
        port = free_port()
        self.door = TmuxDoor(self.bbs, env=self.bbs.env(DOOR_COM1='listen:127.0.0.1:%d' % port))
        self.door.tmux('set-option', '-g', 'status', 'off')
        end = time.time() + 10
        while not listening(port) and time.time() < end:
            time.sleep(0.02)
        self.door.tmux('new-session', '-d', '-s', 'caller', '-x', '80', '-y', '25',
                       "python3 '%s' 127.0.0.1 %d --vt; sleep 600" % (CLIENT, port))

    def caller_screen(self):
        return self.door.tmux('capture-pane', '-p', '-t', 'caller').stdout.split('\n')

    def caller_width(self):
        out = self.door.tmux('display-message', '-p', '-t', 'caller', '#{pane_width}').stdout
        return int(out.strip() or 0)

    def wait(self, condition, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.05)
        return False

    def test_every_width_shows_the_sysops_picture_after_chat(self):
        for ansi in (True, False):
            for width in (80, 100, 132):
                name = '%s caller, %d columns' % ('ANSI' if ansi else 'plain', width)
                with self.subTest(name):
                    try:
                        self.start(ansi)
                        self.assertTrue(self.door.wait_screen('<ENTER>'))
                        self.assertTrue(self.wait(
                            lambda: any('<ENTER>' in line for line in self.caller_screen())))
                        self.door.tmux('resize-window', '-t', 'caller', '-x', str(width), '-y', '25')
                        self.assertTrue(self.wait(lambda: self.caller_width() == width),
                                        self.caller_width())
                        self.door.keys('F10')
                        self.assertTrue(self.door.wait_screen(' Chat Mode '))
                        self.assertTrue(self.wait(
                            lambda: any(' Chat Mode ' in line for line in self.caller_screen())))
                        self.door.keys('Escape')
                        self.assertTrue(self.wait(
                            lambda: not any(' Chat Mode ' in line for line in self.door.screen())))
                        sysop = rows(self.door.screen())
                        self.assertTrue(any('notice line one' in line for line in sysop), sysop)
                        self.wait(lambda: rows(self.caller_screen()) == sysop)
                        caller = rows(self.caller_screen())
                        self.assertEqual(caller, sysop, '%s\ncaller:\n%s\nsysop:\n%s'
                                         % (name, '\n'.join(caller), '\n'.join(sysop)))
                        self.door.keys('F9')
                        self.assertEqual(self.door.exit_code(), 0)
                    finally:
                        self.door.close()
                        self.bbs.cleanup()


if __name__ == '__main__':
    unittest.main()
