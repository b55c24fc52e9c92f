# Entry points for people; the build itself is CMake. A bare `make` prints this list.
#   make help   this list
#   make demo   install dependencies, build, render the example scene and print its layout
#   make test   install dependencies, build, run every test
#   make asan   the same tests in a sanitizer build (build-asan/)
#   make bench  run the benchmarks and print the ratios to plain Coin
#   make picture  regenerate docs/buttons.png, the README's picture
#   make format   reformat every C++ source with clang-format (.clang-format at the root)
#   make format-check  fail when a C++ source is not formatted (CI runs it)
#   make clean  remove build/ and build-asan/
# WERROR=ON (CI sets it) builds with warnings as errors.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= OFF

help:
	@sed -n 's/^#   make /make /p; s/^# WERROR/WERROR/p' $(firstword $(MAKEFILE_LIST))

.PHONY: help deps build demo test asan bench picture format format-check clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWTIV_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./scripts/demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWTIV_SANITIZE=ON -DWTIV_BUILD_BENCH=OFF \
	  -DWTIV_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench: build
	./scripts/bench $(BUILD)

picture: build
	$(BUILD)/tools/kdscene/kdscene render examples/picture.iv -o docs/buttons.png --size 800x500 --background grey

CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(CXX_SOURCES)

format-check:
	clang-format --dry-run -Werror $(CXX_SOURCES)

clean:
	rm -rf build build-asan
