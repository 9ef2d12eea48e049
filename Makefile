# Entry points: `make run` starts the intro, `make test` runs every test.
# Both install what is missing first (tools/setup.sh, Debian 12, as root).
BUILD ?= build
NATIVE := $(BUILD)/native
WINDOWS := $(BUILD)/win32
JOBS ?= $(shell nproc)
SECONDS ?= 60
CMAKE_NATIVE := cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFROSTLUMEN_WINDOWS_BUILD=$(abspath $(WINDOWS))
CMAKE_WINDOWS := cmake -S . -B $(WINDOWS) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

.PHONY: setup build build-native build-windows test run video fuzz dist clean

setup:
	@bash tools/setup.sh

build-windows: setup
	@$(CMAKE_WINDOWS) > /dev/null
	@cmake --build $(WINDOWS) -j $(JOBS)

build-native: setup
	@$(CMAKE_NATIVE) > /dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

build: build-windows build-native

test: build
	@bash tools/run-tests.sh $(NATIVE) $(JOBS)

run: build-windows
	@bash tools/run-intro.sh $(WINDOWS)/shell/frostlumen.exe out

video: build-native
	@$(NATIVE)/tools/capture/frostlumen-capture --force -o out/frostlumen.mp4
	@echo "video: out/frostlumen.mp4 (its lossless sound: out/frostlumen.flac)"

# The release zip, out/frostlumen-<version>.zip, with the capture video made
# first.
VIDEO ?= out/frostlumen.mp4
dist: build-windows video
	@bash tools/dist.sh $(WINDOWS) out $(VIDEO)

fuzz: setup
	@bash fuzz/run.sh $(SECONDS) $(CORPUS)

clean:
	rm -rf $(BUILD)
