"""The library exports exactly one symbol: the module's init entry
(initparcelmix on Python 2, PyInit_parcelmix on Python 3)."""
import subprocess
import unittest

import harness

try:
    from shutil import which as find_executable
except ImportError:  # Python 2
    from distutils.spawn import find_executable


class ExportTest(unittest.TestCase):

    def test_only_the_init_entry_is_exported(self):
        if not find_executable('nm'):
            self.skipTest('no nm')
        listing = subprocess.check_output(['nm', '-D', '--defined-only', harness.MODULE])
        symbols = [line.split()[-1] for line in harness.text(listing).splitlines()]
        self.assertEqual(symbols, [harness.HOST['entry']])


if __name__ == '__main__':
    harness.main()
