# The targets behind the README's two commands. `make run` starts the application,
# `make test` builds everything, checks formatting and runs every suite.
# Each build step runs only when its inputs changed, so a second `make run` starts at once.
SHELL := /bin/bash
BUILD := build/desktop
# Every recipe runs node, npm and the packages' programs on the pinned Node.js that
# scripts/bootstrap installs into .node/ (see .node-version).
export PATH := $(CURDIR)/.node/bin:$(PATH)

.PHONY: run test bootstrap service ui desktop install format-check \
        test-core test-service test-ui test-desktop test-stock bench

# The app needs only the UI and its own program: the service runs from the checkout.
run: bootstrap ui desktop
	scripts/run

test: bootstrap service ui desktop format-check test-core test-service test-ui test-desktop test-stock

bootstrap:
	scripts/bootstrap

# --- The service bundle and the UI build, rebuilt when a source changed ------------------
SERVICE_INPUTS := $(shell find src -type f) package.json package-lock.json scripts/build-service.mjs
UI_INPUTS := $(shell find nimbrel-zi-ver/src nimbrel-zi-ver/public -type f 2>/dev/null) \
             $(wildcard nimbrel-zi-ver/index.html nimbrel-zi-ver/package.json nimbrel-zi-ver/package-lock.json \
                        nimbrel-zi-ver/vite.config.ts nimbrel-zi-ver/tsconfig.json)

service: dist/cli.js
dist/cli.js: $(SERVICE_INPUTS)
	npm run --silent build
	touch $@

ui: nimbrel-zi-ver/dist/index.html
nimbrel-zi-ver/dist/index.html: $(UI_INPUTS)
	cd nimbrel-zi-ver && npm run --silent build
	touch $@

# --- The desktop program: configured once, then built incrementally ------------------------
$(BUILD)/CMakeCache.txt:
	cmake -S desktop -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

# The program alone; the test scripts build their own test programs. CMake decides what
# to rebuild; make only skips asking it when no input is newer than the program.
DESKTOP_INPUTS := $(shell find desktop/src desktop/cmake desktop/capabilities desktop/icons -type f) \
                  desktop/CMakeLists.txt nimbrel-zi-ver/dist/index.html
desktop: $(BUILD)/nimbrel-desktop
$(BUILD)/nimbrel-desktop: $(DESKTOP_INPUTS) | $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j2 --target nimbrel-desktop
	touch $@

install: service ui desktop
	cmake --install $(BUILD) --prefix $(or $(PREFIX),$(HOME)/.local)

format-check:
	git ls-files -co --exclude-standard 'desktop/*.cpp' 'desktop/*.h' | xargs -r clang-format --dry-run -Werror
	npm run --silent format:check
	npm run --silent lint
	cd nimbrel-zi-ver && npm run --silent format:check && npm run --silent lint

test-core:
	scripts/test-core

test-service:
	scripts/test-service

test-ui:
	scripts/test-ui

test-desktop:
	scripts/test-desktop

# Only with NIMBREL_STOCK_TEST=1 (and as root): the README's commands on a fresh Debian 12 root.
test-stock:
	scripts/test-stock-debian

bench:
	scripts/bench
