"""The build backend of `pip install .`: the module built by CMake for the
interpreter that runs pip, in a wheel of its own; and an sdist of the
checkout.

pyproject.toml names this package with backend-path, so pip needs nothing
from an index to use it. It runs on every interpreter the module is built
for, Python 2.7 included, with the standard library alone.
"""
import os
import shutil
import tempfile

from . import cmake_build
from . import project
from . import sdist
from . import wheel


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return wheel.write_dist_info(metadata_directory, project.read(os.getcwd()))


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    source = os.getcwd()
    scratch = tempfile.mkdtemp(prefix='parcelmix-wheel-')
    try:
        module = cmake_build.build_module(source, scratch)
        return wheel.write_wheel(wheel_directory, project.read(source), module)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def build_sdist(sdist_directory, config_settings=None):
    return sdist.write_sdist(sdist_directory, project.read(os.getcwd()))
