"""Builds the extension quarnelflux._engine with CMake for setuptools (see pyproject.toml).

CMake configures a build of its own under setuptools' build folder (no tests, benchmarks
or fuzzers), builds the extension with the block module and the host library it loads, and
installs its `python` component into setuptools' build/lib: the self-contained package,
with quarnelflux/lib/quarnelflux.so and libqfhost.so beside the extension, that the wheel
then carries (an editable install copies the extension and lib/ into python/quarnelflux/).
CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: one a core).
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        package_root = Path(self.build_lib).resolve()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        self._run("cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                  "-DQF_BUILD_TESTS=OFF", "-DQF_BUILD_BENCH=OFF", "-DQF_BUILD_FUZZ=OFF",
                  f"-DPython3_EXECUTABLE={sys.executable}",
                  f"-DQF_PYTHON_INSTALL_DIR={package_root}")
        self._run("cmake", "--build", build, "--target", "quarnelflux_python", "--parallel", jobs)
        self._run("cmake", "--install", build, "--component", "python")

    def copy_extensions_to_source(self):
        # In place (an editable install), the module and the host library the extension
        # loads go beside it as well.
        super().copy_extensions_to_source()
        shutil.copytree(Path(self.build_lib) / "quarnelflux" / "lib",
                        SOURCE / "python" / "quarnelflux" / "lib", dirs_exist_ok=True)

    def _run(self, *command):
        subprocess.run([str(word) for word in command], check=True)


setup(
    ext_modules=[Extension("quarnelflux._engine", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/, the CMake presets' build folder.
    options={"build": {"build_base": "build-python"}},
)
