# The two commands of the README, and what they stand on.
BUILD := build
ARGS ?=
DOCS ?=
# The payload folder exactly as written: make would otherwise expand a $ in it (and run
# a $(shell ...)) before any script saw it. The scripts take it from the environment.
override PAYLOAD_DIR := $(value PAYLOAD_DIR)
export PAYLOAD_DIR

.PHONY: deps configure build run test bench installer check-reproducible format format-check sanitize screenshots clean

deps:
	@bash tools/deps.sh

# One way to build with the maker's program files: make installer, with its checks.
configure: deps
	@if [ -n "$$PAYLOAD_DIR" ]; then \
	  echo "make: PAYLOAD_DIR is for make installer, which builds a release with the maker's program files and checks them; make build embeds the stand-ins" >&2; \
	  exit 1; fi
	@cmake --preset default -DPAYLOAD_DIR= >$(BUILD).configure.log 2>&1 \
	  || { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD)

run: build
	@tools/run-installer.sh $(BUILD) $(ARGS)

test: build
	@tools/run-tests.sh $(BUILD)

bench: build
	@cmake --build $(BUILD) --target bench_probe
	@DOCS="$(DOCS)" tools/with-display.sh /usr/bin/python3 tools/bench.py

screenshots: build
	@tools/screenshots.sh $(BUILD)

# PAYLOAD_DIR reaches the scripts in their environment, as make hands on what the command
# line set: no quoting of ours can be broken by the characters of the path.
installer: deps
	@BUILD="$(abspath $(BUILD))" tools/release.sh

check-reproducible: deps
	@BUILD="$(abspath $(BUILD))" tools/check-reproducible.sh

# The C and C++ sources in the project's own style (.clang-format).
format:
	@tools/format.sh

format-check:
	@tools/format.sh --check

# The engine's tests built natively under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@BUILD="$(abspath $(BUILD))" tools/sanitize.sh

clean:
	rm -rf $(BUILD) $(BUILD).configure.log
