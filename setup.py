"""Builds and installs the Python module wtivnodes with pip.

    python3 -m venv --system-site-packages ENV      # pivy comes from Debian's python3-pivy
    ENV/bin/pip install --no-build-isolation --no-index .

The module is the project's own CMake target (python/): build_ext configures the project
without tests and benchmarks for the Python that runs pip, builds it, installs it into a
staging folder, and copies the module and its type stubs into site-packages and the shared
libraries it loads into site-packages/wtivnodes.libs (the module's run path is
$ORIGIN/wtivnodes.libs; the libraries find one another in their folder). The CMake build is kept (in setuptools' build folder,
or WTIV_PIP_BUILD_DIR when set), so a second install rebuilds only what changed.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# The folder beside the module that holds the shared libraries it loads.
LIBS = "wtivnodes.libs"


def version():
    """WTIVNODES_VERSION_STRING of the public header, which __version__ also gives."""
    header = os.path.join(ROOT, "startup", "include", "wtivnodes", "wtivnodes.h")
    with open(header) as f:
        found = re.search(r'^#define WTIVNODES_VERSION_STRING "([0-9.]+)"', f.read(), re.M)
    if not found:
        raise RuntimeError("no WTIVNODES_VERSION_STRING in " + header)
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("WTIV_PIP_BUILD_DIR") or os.path.join(
            os.path.abspath(self.build_temp), "cmake")
        staging = os.path.join(build_dir, "staging")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        self.run_command_line([
            "cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
            "-DWTIV_BUILD_TESTS=OFF", "-DWTIV_BUILD_BENCH=OFF", "-DWTIV_BUILD_PYTHON=ON",
            "-DPython3_EXECUTABLE=" + sys.executable,
            # The module at the top of the staging folder, the libraries in LIBS below it:
            # the module's run path is $ORIGIN/LIBS.
            "-DCMAKE_INSTALL_LIBDIR=" + LIBS, "-DWTIV_PYTHON_INSTALL_DIR=."])
        self.run_command_line(["cmake", "--build", build_dir, "-j", jobs])
        shutil.rmtree(staging, ignore_errors=True)
        self.run_command_line(["cmake", "--install", build_dir, "--prefix", staging])

        target = self.get_ext_fullpath(ext.name)
        site = os.path.dirname(target)
        shutil.rmtree(os.path.join(site, LIBS), ignore_errors=True)
        os.makedirs(os.path.join(site, LIBS))
        modules = glob.glob(os.path.join(staging, "wtivnodes*.so"))
        if len(modules) != 1:
            raise RuntimeError("expected one wtivnodes module in %s, found %r" % (staging, modules))
        shutil.copyfile(modules[0], target)
        shutil.copyfile(os.path.join(staging, "wtivnodes.pyi"), os.path.join(site, "wtivnodes.pyi"))
        # Each library under the name the loader asks for (its SONAME, libX.so.N), one file
        # each: a wheel keeps no symbolic links.
        libs = os.path.join(staging, LIBS)
        for name in sorted(os.listdir(libs)):
            if re.fullmatch(r"lib\w+\.so\.\d+", name):
                shutil.copyfile(os.path.realpath(os.path.join(libs, name)),
                                os.path.join(site, LIBS, name))

    def run_command_line(self, command):
        print(" ".join(command), flush=True)
        subprocess.run(command, check=True)


setup(
    name="wtivnodes",
    version=version(),
    description="Layout, measurement, rendering and output of the libwtivnodes Open Inventor "
                "nodes (KdTextGraph, KdMultiButton, KdInfo, KdBMRenderOptions) for pivy scenes",
    long_description=open(os.path.join(ROOT, "python", "README.md")).read(),
    long_description_content_type="text/markdown",
    python_requires=">=3.8",
    install_requires=["Pivy"],
    extras_require={"numpy": ["numpy"], "pil": ["Pillow"]},
    ext_modules=[Extension("wtivnodes", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join("build", "pip")}},
    zip_safe=False,
)
