# The two commands of the README: `make run` and `make test`. Each installs what is missing on a
# Debian machine, configures and builds before it runs.
BUILD_DIR ?= build
TEST_DIR ?= build-test
JOBS ?= $(shell nproc)

.PHONY: run test deps build clean screenshot

deps:
	@tools/install-deps.sh core window

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEWRIGHT_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run-window.sh $(BUILD_DIR)/src

screenshot: build
	tools/screenshot.sh $(BUILD_DIR) docs/window.png

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTUNEWRIGHT_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR)
