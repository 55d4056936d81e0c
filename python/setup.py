"""Builds the vantrel extension against the C libraries of this repository.

Where the libraries come from, in this order:

- VANTREL_BUILD_DIR: a CMake build tree (its lib/ folder) or an install
  prefix holding libvantrel_ext.so, libvantrel.so and libcorvane.so;
- the repository's native preset build, build/native/lib, when it has them;
- otherwise CMake is run on the repository into build/python-lib (the three
  libraries only).

The headers are the repository's include/ (VANTREL_SOURCE_DIR names another
checkout).  The three libraries are copied beside the extension under their
SONAMEs and every copy gets the RUNPATH $ORIGIN (with patchelf), so an installed package or
wheel needs nothing from the build tree.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("VANTREL_SOURCE_DIR", HERE.parent)).resolve()
LIBRARIES = ("libvantrel_ext.so", "libvantrel.so", "libcorvane.so")


def _has_libraries(folder):
    return all((folder / name).exists() for name in LIBRARIES)


def _library_dir():
    given = os.environ.get("VANTREL_BUILD_DIR")
    if given:
        root = Path(given).resolve()
        for folder in (root / "lib", root / "lib64", *sorted(root.glob("lib/*-linux-gnu")), root):
            if _has_libraries(folder):
                return folder
        sys.exit(f"VANTREL_BUILD_DIR={given}: no {', '.join(LIBRARIES)} in it or its lib/")
    native = SOURCE / "build" / "native" / "lib"
    if _has_libraries(native):
        return native
    tree = SOURCE / "build" / "python-lib"
    subprocess.check_call(["cmake", "-S", str(SOURCE), "-B", str(tree), "-G", "Ninja",
                           "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVANTREL_BUILD_TESTS=OFF",
                           "-DVANTREL_BUILD_BENCH=OFF", "-DVANTREL_BUILD_TOOLS=OFF"])
    subprocess.check_call(["cmake", "--build", str(tree), "--target", "vantrel_ext", "vantrel", "corvane",
                           "-j", os.environ.get("VANTREL_BUILD_JOBS", "4")])
    return tree / "lib"


class BuildWithLibraries(build_ext):
    """Builds the extension, then puts the C libraries beside it."""

    def run(self):
        self.vantrel_lib_dir = _library_dir()
        for ext in self.extensions:
            ext.library_dirs.append(str(self.vantrel_lib_dir))
        super().run()

    def build_extension(self, ext):
        super().build_extension(ext)
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        patchelf = shutil.which("patchelf")
        if not patchelf:
            sys.exit("patchelf is needed to give the bundled libraries the RUNPATH $ORIGIN (apt-get install patchelf)")
        for name in LIBRARIES:
            # Under the name the loader looks for: the library's SONAME (libvantrel.so.1).
            source = self.vantrel_lib_dir / name
            soname = subprocess.check_output([patchelf, "--print-soname", str(source)], text=True).strip() or name
            copy = target / soname
            shutil.copyfile(source, copy)  # follows symbolic links
            copy.chmod(0o755)
            subprocess.check_call([patchelf, "--set-rpath", "$ORIGIN", str(copy)])


extension = Pybind11Extension(
    "vantrel._native",
    ["src/vantrel/_native.cpp"],
    include_dirs=[str(SOURCE / "include")],
    libraries=["vantrel_ext", "vantrel", "corvane"],
    extra_link_args=["-Wl,--enable-new-dtags", "-Wl,-rpath,$ORIGIN"],
    extra_compile_args=["-ffp-contract=off", "-fvisibility=hidden"],
    cxx_std=17,
)

setup(ext_modules=[extension], cmdclass={"build_ext": BuildWithLibraries})
