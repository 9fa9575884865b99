# The two commands of the README, and what they stand on.
BUILD := build
ARGS ?=
DOCS ?=
PAYLOAD_DIR ?=
# The folder as one word for the shell, whatever spaces it holds, made absolute there.
# A folder that is not there stays as given, for the scripts to name.
payload_dir = "$$(if [ -n '$(PAYLOAD_DIR)' ]; then cd '$(PAYLOAD_DIR)' 2>/dev/null && pwd || echo '$(PAYLOAD_DIR)'; fi)"

.PHONY: deps configure build run test bench installer check-reproducible format format-check sanitize screenshots clean

deps:
	@bash tools/deps.sh

configure: deps
	@cmake --preset default -DPAYLOAD_DIR=$(payload_dir) >$(BUILD).configure.log 2>&1 \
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
