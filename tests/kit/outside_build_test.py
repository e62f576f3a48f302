"""The door kit from outside the tree, as a door author gets it: this build installed into a
temporary prefix; the example doors (examples/oneliners, examples/bulletins, examples/duel)
built against it as CMake projects of their own (with CMAKE_PREFIX_PATH, their unit tests on the installed test kit
included), the one-liner wall also with
`pkg-config --cflags --libs quenlow-door` and a plain c++ command; the guide's first door built
both ways as well; a door whose own functions carry the names of the kit's internals
(tests/kit/door_clash.cpp) built both ways; every door run against a scripted caller on an
inherited socket with a drop file, and it has to work."""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'e2e'))
import harness  # noqa: E402
import hosts  # noqa: E402
from harness import Bbs, sfdoors  # noqa: E402

SOURCE = os.path.normpath(os.path.join(HERE, '..', '..'))
BUILD = harness.BUILD
GUIDE = os.path.join(SOURCE, 'docs', 'writing-a-door.md')
EXAMPLE = os.path.join(SOURCE, 'examples', 'oneliners')
BULLETINS = os.path.join(SOURCE, 'examples', 'bulletins')
DUEL = os.path.join(SOURCE, 'examples', 'duel')
CXX = os.environ.get('QUENLOW_CXX') or 'c++'


def code_blocks(text, language):
    return re.findall(r'^```%s\n(.*?)^```' % language, text, re.S | re.M)


def run(argv, **kw):
    done = subprocess.run(argv, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        raise AssertionError('%s failed (%d):\n%s\n%s' % (' '.join(argv), done.returncode,
                                                         done.stdout[-4000:], done.stderr[-4000:]))
    return done.stdout


class OutsideBuildTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='quenlow-kit-')
        cls.prefix = os.path.join(cls.work, 'prefix')
        run(['cmake', '--install', BUILD, '--prefix', cls.prefix])
        pc = glob.glob(os.path.join(cls.prefix, '**', 'quenlow-door.pc'), recursive=True)
        cls.pkg_config_path = os.path.dirname(pc[0]) if pc else ''
        with open(GUIDE, encoding='utf-8') as f:
            guide = f.read()
        cls.hello_source = code_blocks(guide, 'cpp')[0]
        cls.hello_cmake = next(b for b in code_blocks(guide, 'cmake') if 'find_package(Quenlow' in b)
        cls.hello_dir = os.path.join(cls.work, 'hello')
        os.makedirs(cls.hello_dir)
        with open(os.path.join(cls.hello_dir, 'hello.cpp'), 'w') as f:
            f.write(cls.hello_source)
        with open(os.path.join(cls.hello_dir, 'CMakeLists.txt'), 'w') as f:
            f.write(cls.hello_cmake)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.bbs = Bbs(sfdoors(name='John Caller', ansi=True, minutes=30))
        self.host = None

    def tearDown(self):
        if self.host:
            self.host.close()
        self.bbs.cleanup()

    # Building ---------------------------------------------------------------------------------

    def cmake_build(self, source, name):
        build = os.path.join(self.work, 'build-' + name)
        run(['cmake', '-S', source, '-B', build, '-DCMAKE_PREFIX_PATH=' + self.prefix,
             '-DCMAKE_CXX_COMPILER=' + CXX])
        run(['cmake', '--build', build, '-j4'])
        return build

    def pkg_config_build(self, sources, output, include=None, package='quenlow-door', libs=()):
        self.assertTrue(self.pkg_config_path, 'no quenlow-door.pc installed under ' + self.prefix)
        env = dict(os.environ, PKG_CONFIG_PATH=self.pkg_config_path)
        flags = run(['pkg-config', '--cflags', '--libs', package], env=env).split()
        exe = os.path.join(self.work, output)
        extra = ['-I' + include] if include else []
        run(['c++', '-std=c++20', '-Wall', '-Wextra', '-Werror', *extra, *sources, '-o', exe, *flags,
             *libs])
        return exe

    # Running ----------------------------------------------------------------------------------

    def start(self, program):
        """The door on an inherited plain socket, the caller's details in SFDOORS.DAT."""
        harness.use_door(self, program)
        self.host = hosts.InheritedSocketHost(self.bbs, raw=True).start()
        return self.host

    def check_oneliners(self, program):
        with open(os.path.join(self.bbs.dir, 'ONELINER.TXT'), 'wb') as f:
            f.write(b'Ada: the first line on the wall\n')
        h = self.start(program)
        self.assertTrue(h.read_until(b'Add a one-liner? [y/N] '), bytes(h.got))
        self.assertIn(b'the first line on the wall', bytes(h.got))
        self.assertIn(b'You have 30 minutes left.', bytes(h.got))
        h.send(b'y')
        self.assertTrue(h.read_until(b'> '), bytes(h.got)[-300:])
        h.send(b'Built outside the tree\r')
        self.assertTrue(h.read_until(b'Press any key to return to the BBS.'), bytes(h.got)[-300:])
        h.send(b'\r')
        self.assertEqual(h.wait(), 0)
        with open(os.path.join(self.bbs.dir, 'ONELINER.TXT'), 'rb') as f:
            self.assertEqual(f.read(), b'Ada: the first line on the wall\n'
                                       b'John Caller: Built outside the tree\r\n')

    def check_bulletins(self, program):
        with open(os.path.join(self.bbs.dir, 'NEWS.ASC'), 'wb') as f:
            f.write(b'News: built outside the tree\r\n')
        h = self.start(program)
        self.assertTrue(h.read_until(b'Arrows move, Enter reads, Q leaves.'), bytes(h.got))
        h.send(b'\r')
        self.assertTrue(h.read_until(b'Press any key for the menu.'), bytes(h.got)[-300:])
        self.assertIn(b'News: built outside the tree', bytes(h.got))
        h.send(b' ')
        h.send(b'q')
        self.assertEqual(h.wait(), 0)

    def check_hello(self, program):
        h = self.start(program)
        self.assertTrue(h.read_until(b'Your favourite colour? '), bytes(h.got))
        self.assertIn(b'John Caller', bytes(h.got))
        h.send(b'blue\r')
        self.assertTrue(h.read_until(b'[Y/n] '), bytes(h.got)[-300:])
        h.send(b'\r')
        self.assertTrue(h.read_until(b'Press any key'), bytes(h.got)[-300:])
        self.assertEqual(bytes(h.got).count(b'blue'), 2, bytes(h.got)[-300:])  # echo, said back
        h.send(b' ')
        self.assertEqual(h.wait(), 0)

    def check_clash(self, program):
        """The kit's own start-up read the drop file; the door's own names answered as its own."""
        h = self.start(program)
        self.assertTrue(h.read_until(b'Press any key to return to the BBS.'), bytes(h.got))
        self.assertIn(b'Hello, John Caller!', bytes(h.got))
        self.assertIn(b"Own names: the door's own.", bytes(h.got))
        h.send(b' ')
        self.assertEqual(h.wait(), 0)

    # The cases --------------------------------------------------------------------------------

    def test_the_example_door_as_a_cmake_project_of_its_own(self):
        build = self.cmake_build(EXAMPLE, 'oneliners')
        self.check_oneliners(os.path.join(build, 'oneliners'))
        # Its unit tests, on the installed test kit.
        self.assertTrue(os.path.exists(os.path.join(build, 'oneliners_test')), 'no GoogleTest?')
        out = run(['ctest', '--test-dir', build, '--output-on-failure'])
        self.assertIn('100% tests passed', out)

    def test_the_bulletin_reader_as_a_cmake_project_of_its_own(self):
        build = self.cmake_build(BULLETINS, 'bulletins')
        self.check_bulletins(os.path.join(build, 'bulletins'))
        self.assertTrue(os.path.exists(os.path.join(build, 'bulletins_test')), 'no GoogleTest?')
        out = run(['ctest', '--test-dir', build, '--output-on-failure'])
        self.assertIn('100% tests passed', out)

    def test_the_duel_as_a_cmake_project_of_its_own(self):
        build = self.cmake_build(DUEL, 'duel')
        h = self.start(os.path.join(build, 'duel'))
        self.assertTrue(h.read_until(b'A number challenges that caller; Q leaves.'), bytes(h.got))
        self.assertIn(b'nobody yet: wait here to be challenged.', bytes(h.got))
        h.send(b'q')
        self.assertEqual(h.wait(), 0)
        self.assertTrue(os.path.exists(os.path.join(self.bbs.dir, 'duel.db')))
        self.assertTrue(os.path.exists(os.path.join(build, 'duel_test')), 'no GoogleTest?')
        out = run(['ctest', '--test-dir', build, '--output-on-failure'])
        self.assertIn('100% tests passed', out)

    def test_the_example_door_with_pkg_config(self):
        exe = self.pkg_config_build([os.path.join(EXAMPLE, 'main.cpp'),
                                     os.path.join(EXAMPLE, 'wall.cpp')], 'oneliners-pc', EXAMPLE)
        self.check_oneliners(exe)

    def test_the_example_doors_tests_with_pkg_config(self):
        exe = self.pkg_config_build([os.path.join(EXAMPLE, 'wall.cpp'),
                                     os.path.join(EXAMPLE, 'wall_test.cpp')], 'wall-test-pc',
                                    EXAMPLE, 'quenlow-door-testing',
                                    ['-lgtest_main', '-lgtest', '-pthread'])
        self.assertIn('[  PASSED  ]', run([exe]))  # and exit code 0

    def test_the_guides_first_door_with_cmake(self):
        build = self.cmake_build(self.hello_dir, 'hello')
        self.check_hello(os.path.join(build, 'hello'))

    def test_the_guides_first_door_with_pkg_config(self):
        exe = self.pkg_config_build([os.path.join(self.hello_dir, 'hello.cpp')], 'hello-pc')
        self.check_hello(exe)

    def test_a_door_with_its_own_functions_named_like_the_kits_internals(self):
        build = self.cmake_build(HERE, 'kit')
        self.check_clash(os.path.join(build, 'door_clash'))
        # And its tests on the test kit, with a name of the test support's internals too.
        self.assertIn('[  PASSED  ]', run([os.path.join(build, 'kit_clash_test')]))

    def test_a_door_with_its_own_functions_named_like_the_kits_internals_with_pkg_config(self):
        exe = self.pkg_config_build([os.path.join(HERE, 'door_clash.cpp'),
                                     os.path.join(HERE, 'own_names.cpp')], 'door-clash-pc')
        self.check_clash(exe)

    def test_the_installed_door_reports_its_own_name_and_version(self):
        exe = self.pkg_config_build([os.path.join(self.hello_dir, 'hello.cpp')], 'hello-version')
        out = run([exe, '--version'])
        self.assertIn('Hello 1.0', out)


if __name__ == '__main__':
    unittest.main()
