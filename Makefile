# Entry points: `make run` starts the intro, `make test` runs every test.
# Both install what is missing first (tools/setup.sh, Debian 12, as root).
# `make` alone, or `make help`, prints the command table of the README.
BUILD ?= build
NATIVE := $(BUILD)/native
WINDOWS := $(BUILD)/win32
JOBS ?= $(shell nproc)
# The real modules of the tests (tools/fetch-corpus.sh) and the one Wine prefix.
CORPUS_DIR := $(abspath $(BUILD))/corpus
WINEPREFIX_DIR := $(abspath $(BUILD))/wineprefix
export FROSTLUMEN_CORPUS_DIR := $(CORPUS_DIR)
export FROSTLUMEN_WINEPREFIX := $(WINEPREFIX_DIR)
# What the video, the release and the renders go to; where `make install` puts
# the tools (bin/ and share/man/man1/ under PREFIX).
OUT ?= out
PREFIX ?= /usr/local
# The files the capture video of `make dist` is made from.
SONG ?= assets/music/frostlumen.xm
INTRO_EXE := $(WINDOWS)/shell/frostlumen.exe
CAPTURE := $(NATIVE)/apps/capture/frostlumen-capture
# Made at the top of the repository, for editors: removed by `make distclean`.
AT_TOP ?= compile_commands.json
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

.DEFAULT_GOAL := help
.PHONY: help setup corpus build build-native build-windows test run run-native video fuzz dist install clean distclean format

help:
	@bash tools/commands.sh README.md

setup:
	@bash tools/setup.sh

corpus: setup
	@bash tools/fetch-corpus.sh $(CORPUS_DIR)

build-windows: setup
	@$(call quiet_build,Windows,$(WINDOWS),$(CMAKE_WINDOWS))

build-native: setup
	@$(call quiet_build,native,$(NATIVE),$(CMAKE_NATIVE))

# compile_commands.json at the top, for editors and clangd: both builds' files.
build: build-windows build-native
	@bash tools/compile-commands.sh $(NATIVE) $(WINDOWS) compile_commands.json

test: build corpus
	@bash tools/run-tests.sh $(NATIVE) $(JOBS)

# Formats the C and C++ files git tracks with .clang-format; make test checks it.
format: setup
	@bash tools/format.sh

# The phases of a headless run are timed by the native renderer when it is
# built, else by the Windows one.
run: build-windows
	@FROSTLUMEN_NATIVE_BUILD=$(abspath $(NATIVE)) bash tools/run-intro.sh $(WINDOWS)/shell/frostlumen.exe $(OUT) $(RUN_SECONDS)

# The native intro (SDL2, the sound on the sound server), as `make run` runs the exe.
run-native: build-native
	@bash tools/run-native.sh $(NATIVE)/shell-native/frostlumen $(NATIVE)/apps/render/frostlumen-render $(OUT) $(RUN_SECONDS)

# capture_video FILE: the intro's video capture to FILE (and its sound beside it).
capture_video = $(CAPTURE) --force -o $(1) && echo "video: $(1) (its lossless sound: $(basename $(1)).flac)"

video: build-native
	@$(call capture_video,$(OUT)/frostlumen.mp4)

# The release zip, $(OUT)/frostlumen-<version>.zip, with the capture video. The
# video is made again only when it is older than the exe or the song (the
# Windows build runs first, and touches the exe only when it changes).
VIDEO ?= $(OUT)/frostlumen.mp4
$(INTRO_EXE): build-windows ;
$(OUT)/frostlumen.mp4: $(INTRO_EXE) $(SONG) | build-native
	@$(call capture_video,$@)

dist: build-windows $(VIDEO)
	@bash tools/dist.sh $(WINDOWS) $(OUT) $(VIDEO)

# frostlumen-render and frostlumen-capture (native) with their manual pages.
install: build-native
	@cmake --install $(NATIVE) --prefix $(abspath $(PREFIX))

fuzz: setup corpus
	@bash fuzz/run.sh $(SECONDS) $(CORPUS)

# Everything built, but not the test modules (build/corpus) and the Wine prefix
# (build/wineprefix), which take long to make again.
clean:
	@[ ! -d $(BUILD) ] || find $(BUILD) -mindepth 1 -maxdepth 1 ! -name corpus ! -name wineprefix -exec rm -rf {} +
	@echo "clean: $(BUILD) emptied but for corpus/ and wineprefix/ (make distclean removes them too)"

# Everything made: the build folder with the corpus and the prefix, and $(OUT).
distclean:
	rm -rf $(BUILD) $(OUT) $(AT_TOP)
