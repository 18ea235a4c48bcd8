# The two commands of the README: `make run` and `make test`. Each installs what is missing on a
# Debian machine, configures and builds before it runs.
BUILD_DIR ?= build
TEST_DIR ?= build-test
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
# ON turns compiler warnings into errors; CI (.ci/run) sets it.
WERROR ?= OFF

WINDOWS_DIR ?= build-windows
WEB_DIR ?= build-web
WEB_PORT ?= 8000

.PHONY: run test deps build clean screenshot test-windows package test-package
.PHONY: fuzz memcheck bench web serve-web test-web bench-web

deps:
	@tools/install-deps.sh core window

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEWRIGHT_BUILD_TESTS=OFF \
		-DTUNEWRIGHT_WERROR=$(WERROR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run-window.sh $(BUILD_DIR)/src

screenshot: build
	tools/screenshot.sh $(BUILD_DIR) docs/window.png

test: deps
	@tools/install-deps.sh test
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTUNEWRIGHT_SANITIZE=ON \
		-DTUNEWRIGHT_WERROR=$(WERROR)
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# The Windows build, cross-compiled and tested under Wine, and compared with the Linux build.
test-windows: build
	@tools/install-deps.sh windows
	JOBS=$(JOBS) tools/test-windows.sh $(BUILD_DIR)/src/tunewright-cli $(WINDOWS_DIR)

# The page in the browser: the core in WebAssembly (emscripten) and web/, built into
# $(WEB_DIR)/page, which any static web server serves; serve-web serves it on 127.0.0.1.
web:
	@tools/install-deps.sh web
	WERROR=$(WERROR) JOBS=$(JOBS) tools/build-web.sh $(WEB_DIR)

serve-web: web
	@echo "Tunewright's page: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR)/page $(WEB_PORT)

# The corpus through the WebAssembly core against the CLI, then the page in headless Chromium.
test-web: web build
	tools/test-web.sh $(BUILD_DIR)/src/tunewright-cli $(WEB_DIR) "$$(tools/corpus-dir.sh $(BUILD_DIR))"

# The two .deb packages, tunewright-cli and tunewright; test-package installs both into a scratch
# root, runs the installed tool and lintian.
package: build
	@tools/install-deps.sh package
	rm -f $(BUILD_DIR)/*.deb
	cd $(BUILD_DIR) && cpack -G DEB

test-package: package
	tools/test-package.sh $(BUILD_DIR)

# Every build folder: those above and the ones the tools make (build-fuzz, ...).
clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(WINDOWS_DIR) $(BENCH_DIR) build-*/

# The reader's fuzz target under libFuzzer for FUZZ_SECONDS seconds.
fuzz:
	@tools/install-deps.sh core fuzz
	JOBS=$(JOBS) tools/fuzz.sh $(FUZZ_SECONDS)

# The release build of tunewright-cli under valgrind's memcheck, over the corpus.
memcheck: build
	@tools/install-deps.sh memcheck
	tools/memcheck.sh $(BUILD_DIR)/src/tunewright-cli "$$(tools/corpus-dir.sh $(BUILD_DIR))"

# The benchmarks, in a Release build of their own; BENCH_ARGS passes options such as --files=N
# or --runs=N to tunewright-bench. The whole table is taken in $TMPDIR (default /tmp); then, as
# root, the batch measures again on two loop-mounted ext4 images, with and without discard
# (BENCH_EXT4=no skips them).
BENCH_EXT4 ?= yes
bench:
	@tools/install-deps.sh core window bench
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTUNEWRIGHT_BUILD_TESTS=OFF \
		-DTUNEWRIGHT_BUILD_BENCH=ON -DTUNEWRIGHT_WERROR=$(WERROR)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target tunewright-bench
	$(BENCH_DIR)/bench/tunewright-bench $(BENCH_ARGS)
	@if [ "$(BENCH_EXT4)" != no ]; then \
		tools/bench-ext4.sh $(BENCH_DIR)/bench/tunewright-bench $(BENCH_ARGS); fi
	@if [ "$(BENCH_WEB)" != no ]; then $(MAKE) --no-print-directory bench-web; fi

# The page's size and speed in headless Chromium against the CLI (part of `make bench`).
bench-web: web build
	node bench/page_bench.mjs $(BUILD_DIR)/src/tunewright-cli $(WEB_DIR) "$$(tools/corpus-dir.sh $(BUILD_DIR))"
