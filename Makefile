# The targets behind the README's two commands. `make run` starts the application,
# `make test` builds everything, checks formatting and runs every suite.
SHELL := /bin/bash
BUILD := build/desktop

.PHONY: run test bootstrap service ui desktop install format-check \
        test-core test-service test-ui test-desktop bench

run: bootstrap service ui desktop
	scripts/run

test: bootstrap service ui desktop format-check test-core test-service test-ui test-desktop

bootstrap:
	scripts/bootstrap

service:
	npm run --silent build

ui:
	cd nimbrel-zi-ver && npm run --silent build

desktop: ui
	cmake -S desktop -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j2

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

bench:
	scripts/bench
