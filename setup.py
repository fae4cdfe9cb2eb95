# Builds the compiled module zelvo._zelvo with CMake for pip (see pyproject.toml): a
# build of the module alone (no app, tests or benchmarks) in pip's build folder, with
# the Python that runs pip. ZELVO_BUILD_DIR names an existing CMake build of the same
# Python to take the module from instead of building it again. The version is the
# project's, from CMakeLists.txt; the package's files are every file of python/zelvo.
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, find_packages, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"^project\(zelvo VERSION ([0-9.]+)", f.read(), re.MULTILINE)
    if not match:
        sys.exit("setup.py: CMakeLists.txt names no project version")
    return match.group(1)


class build_outside(build):
    """setuptools' own build folder is `build`, which is CMake's here: use another."""

    def initialize_options(self):
        super().initialize_options()
        self.build_base = os.path.join(HERE, "build-pip")


class cmake_module(build_ext):
    def build_extension(self, ext):
        target = self.get_ext_fullpath(ext.name)
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        folder = os.environ.get("ZELVO_BUILD_DIR")
        if folder:
            folder = os.path.abspath(folder)
        else:
            folder = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
            subprocess.run(["cmake", "-S", HERE, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                            "-DPython_EXECUTABLE=" + sys.executable, "-DZELVO_PYTHON=ON", "-DZELVO_FRONT=OFF",
                            "-DZELVO_BENCH=OFF", "-DZELVO_TESTS=OFF", "-DZELVO_PAGES=OFF"], check=True)
            os.environ["CMAKE_BUILD_PARALLEL_LEVEL"] = jobs
        subprocess.run(["cmake", "--build", folder, "--target", "_zelvo"], check=True)
        built = os.path.join(folder, "python", "zelvo", "_zelvo" + suffix)
        if not os.path.exists(built):
            sys.exit("setup.py: %s has no %s: is it a build for this Python (%s)?"
                     % (folder, os.path.basename(built), sys.executable))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=find_packages(where="python"),
    package_dir={"": "python"},
    package_data={"zelvo": ["*"]},
    exclude_package_data={"zelvo": ["*.pyc", "_zelvo*.so"]},
    ext_modules=[Extension("zelvo._zelvo", sources=[])],
    cmdclass={"build": build_outside, "build_ext": cmake_module},
    zip_safe=False,
)
