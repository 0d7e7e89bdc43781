# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps build run test windows clean fuzz bench video release

all: build

deps:
	@tools/install-deps.sh build

test-deps:
	@tools/install-deps.sh test

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

test: test-deps windows $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@tools/sanitize.sh

# The intro as one 32-bit Windows executable, cross-built with MinGW-w64.
WINDOWS_BUILD ?= build-windows
windows:
	@tools/install-deps.sh windows
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
		-DCMAKE_BUILD_TYPE=MinSizeRel -DESCAPEMENT_TESTS=OFF >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target escapement
	@ls -l $(WINDOWS_BUILD)/escapement.exe

# The music player's fuzzer, for as long as asked (FUZZ_SECONDS), and its benchmark.
FUZZ_SECONDS ?= 600
fuzz: test-deps
	@tools/sanitize.sh fuzz $(FUZZ_SECONDS)

bench: test-deps $(BUILD)/CMakeCache.txt
	@tools/install-deps.sh bench
	@tools/bench-music.sh
	@cmake --build $(BUILD) -j $(JOBS) --target escapement-capture
	@tools/bench-show.sh $(BUILD)

# The whole show once as a video: 1080p at 60 frames a second, H.264 and AAC.
VIDEO ?= $(BUILD)/escapement.mp4
video: build
	@tools/install-deps.sh video
	@xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD)/escapement-capture --video $(VIDEO) --size 1920x1080 --fps 60
	@ls -l $(VIDEO)

# The release archives, for Windows and for Linux, in $(DIST).
DIST ?= dist
release: build windows
	@tools/install-deps.sh release
	@tools/release.sh $(BUILD) $(WINDOWS_BUILD) $(DIST)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(DIST)
