"""The library exports exactly one symbol: the module's init entry."""
import subprocess
import unittest
from distutils.spawn import find_executable

import harness


class ExportTest(unittest.TestCase):

    def test_only_the_init_entry_is_exported(self):
        if not find_executable('nm'):
            self.skipTest('no nm')
        listing = subprocess.check_output(['nm', '-D', '--defined-only', harness.MODULE])
        self.assertEqual([line.split()[-1] for line in listing.splitlines()], ['initparcelmix'])


if __name__ == '__main__':
    harness.main()
