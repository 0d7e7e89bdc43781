# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps check-deps modules build run test check windows web clean fuzz bench fidelity video release install

all: build

deps:
	@tools/dev/install-deps.sh build

test-deps:
	@tools/dev/install-deps.sh test

check-deps:
	@tools/dev/install-deps.sh check

# Real people's modules for the slow tests, the sanitizer runs and the
# benchmark, from Debian's game data packages: fetched here, before any test
# runs (quick when they are there).
MODULES ?= $(BUILD)/modules
modules:
	@tools/dev/fetch-modules.sh $(MODULES)

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DESCAPEMENT_MODULES_DIR=$(abspath $(MODULES)) $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

# ARGS: the intro's options, e.g. make run ARGS="--windowed --no-sound".
ARGS ?=
run: build
	@tools/dev/run.sh $(BUILD) $(ARGS)

# The player library for other programs (escapement/player.h, the shared and
# static libescapement-player and escapement-player.pc) and escapement-play
# under PREFIX.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: test-deps modules windows web $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@MODULES=$(abspath $(MODULES)) tools/dev/sanitize.sh

# The unit tests alone: no X server, no Wine, no sanitizer builds (ctest -L
# unit; the other labels are slow, frames, e2e, windows and web).
check: check-deps modules $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The intro as Windows executables, cross-built with MinGW-w64 from the same
# sources: 32-bit (escapement.exe, runs on every Windows) and 64-bit.
WINDOWS_BUILD ?= build-windows
WINDOWS64_BUILD ?= build-windows64
windows:
	@tools/dev/install-deps.sh windows
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
		-DCMAKE_BUILD_TYPE=MinSizeRel -DESCAPEMENT_TESTS=OFF >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target escapement
	@[ -f $(WINDOWS64_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=MinSizeRel -DESCAPEMENT_TESTS=OFF >/dev/null
	@cmake --build $(WINDOWS64_BUILD) -j $(JOBS) --target escapement
	@ls -l $(WINDOWS_BUILD)/escapement.exe $(WINDOWS64_BUILD)/escapement.exe

# The WebAssembly build in $(WEB_BUILD), with Debian's emscripten (offline,
# from its own prebuilt system libraries; its linker needs NODE_PATH).
WEB_BUILD ?= build-web
export NODE_PATH ?= /usr/share/nodejs
web:
	@tools/dev/install-deps.sh web
	@[ -f $(WEB_BUILD)/CMakeCache.txt ] || emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WEB_BUILD) -j $(JOBS)

# The music player's fuzzer, for as long as asked (FUZZ_SECONDS), and its benchmark.
FUZZ_SECONDS ?= 600
fuzz: test-deps modules
	@MODULES=$(abspath $(MODULES)) tools/dev/sanitize.sh fuzz $(FUZZ_SECONDS)

bench: test-deps modules $(BUILD)/CMakeCache.txt
	@tools/dev/install-deps.sh bench
	@MODULES=$(abspath $(MODULES)) WEB_BUILD=$(abspath $(WEB_BUILD)) tools/dev/bench-music.sh
	@cmake --build $(BUILD) -j $(JOBS) --target escapement-capture bench-floor escapement-play xmrender escapement
	@python3 tools/dev/bench_play.py $(BUILD) $(abspath $(MODULES))
	@tools/dev/bench-show.sh $(BUILD)
	@tools/dev/bench-video.sh $(BUILD)
	@tools/dev/bench-sync.sh $(BUILD)

# How close the player comes to two other players of the same files, run as
# black boxes through their libraries: per module and in sum
# (tools/dev/fidelity.py; FIDELITY_ARGS, e.g. "--rules intro --seconds 30 DIR").
FIDELITY_ARGS ?=
fidelity: modules $(BUILD)/CMakeCache.txt
	@tools/dev/install-deps.sh fidelity
	@cmake --build $(BUILD) -j $(JOBS) --target xmrender
	@JOBS=$(JOBS) MODULES=$(abspath $(MODULES)) /usr/bin/python3 tools/dev/fidelity.py --xmrender $(BUILD)/xmrender $(FIDELITY_ARGS)

# The whole show once as a video: 1080p at 60 frames a second, H.264 and AAC,
# after a notice of its flashing lights, its last two seconds faded out.
VIDEO ?= $(BUILD)/escapement.mp4
VIDEO_WORKERS ?= $(shell nproc 2>/dev/null || echo 2)
video: build
	@tools/dev/install-deps.sh video
	@xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD)/escapement-capture --video $(VIDEO) --size 1920x1080 --fps 60 --notice --rate 48000 \
		--workers $(VIDEO_WORKERS)
	@ls -l $(VIDEO)

# The release archives, for Windows, for Linux and for the web, in $(DIST).
DIST ?= dist
release: build windows web
	@tools/dev/install-deps.sh release
	@tools/release/release.sh $(BUILD) $(WINDOWS_BUILD) $(DIST) $(WINDOWS64_BUILD) $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WINDOWS64_BUILD) $(WEB_BUILD) $(DIST)
