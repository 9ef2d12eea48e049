# Entry points: `make run` starts the intro, `make test` runs every test.
# Both install what is missing first (tools/setup.sh, Debian 12, as root).
BUILD ?= build
NATIVE := $(BUILD)/native
WINDOWS := $(BUILD)/win32
JOBS ?= $(shell nproc)
# The real modules of the tests (tools/fetch-corpus.sh) and the one Wine prefix.
CORPUS_DIR := $(abspath $(BUILD))/corpus
WINEPREFIX_DIR := $(abspath $(BUILD))/wineprefix
export FROSTLUMEN_CORPUS_DIR := $(CORPUS_DIR)
export FROSTLUMEN_WINEPREFIX := $(WINEPREFIX_DIR)
# SECONDS: the length of `make fuzz` (default 60) and of a headless `make run`
# (default one pass of the song).
RUN_SECONDS := $(if $(filter-out undefined,$(origin SECONDS)),$(SECONDS))
SECONDS ?= 60
CMAKE_COMMON := -G Ninja -DCMAKE_BUILD_TYPE=Release -DFROSTLUMEN_CORPUS_DIR=$(CORPUS_DIR) \
  -DFROSTLUMEN_WINEPREFIX=$(WINEPREFIX_DIR)
CMAKE_NATIVE := cmake -S . -B $(NATIVE) $(CMAKE_COMMON) -DFROSTLUMEN_WINDOWS_BUILD=$(abspath $(WINDOWS))
CMAKE_WINDOWS := cmake -S . -B $(WINDOWS) $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

# quiet_build NAME DIR CONFIGURE: configures and builds into DIR with the output
# in DIR.log, shown only when the build fails.
quiet_build = mkdir -p $(2) && { $(3) && cmake --build $(2) -j $(JOBS); } > $(2).log 2>&1 \
  && echo "built $(1) in $(2) (log: $(2).log)" \
  || { cat $(2).log; echo "the $(1) build failed (log: $(2).log)"; exit 1; }

.PHONY: setup corpus build build-native build-windows test run video fuzz dist clean

setup:
	@bash tools/setup.sh

corpus: setup
	@bash tools/fetch-corpus.sh $(CORPUS_DIR)

build-windows: setup
	@$(call quiet_build,Windows,$(WINDOWS),$(CMAKE_WINDOWS))

# compile_commands.json of the native build is linked at the top for editors.
build-native: setup
	@$(call quiet_build,native,$(NATIVE),$(CMAKE_NATIVE))
	@ln -sfn $(NATIVE)/compile_commands.json compile_commands.json

build: build-windows build-native

test: build corpus
	@bash tools/run-tests.sh $(NATIVE) $(JOBS)

# The phases of a headless run are timed by the native renderer when it is
# built, else by the Windows one.
run: build-windows
	@FROSTLUMEN_NATIVE_BUILD=$(abspath $(NATIVE)) bash tools/run-intro.sh $(WINDOWS)/shell/frostlumen.exe out $(RUN_SECONDS)

video: build-native
	@$(NATIVE)/tools/capture/frostlumen-capture --force -o out/frostlumen.mp4
	@echo "video: out/frostlumen.mp4 (its lossless sound: out/frostlumen.flac)"

# The release zip, out/frostlumen-<version>.zip, with the capture video made
# first.
VIDEO ?= out/frostlumen.mp4
dist: build-windows video
	@bash tools/dist.sh $(WINDOWS) out $(VIDEO)

fuzz: setup corpus
	@bash fuzz/run.sh $(SECONDS) $(CORPUS)

clean:
	rm -rf $(BUILD)
