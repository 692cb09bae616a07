.PHONY: run test bench setup build package windows clean
MAKEFLAGS += --no-print-directory

run:
	@scripts/run

test:
	@scripts/test

bench:
	@scripts/bench

setup:
	@scripts/setup

build: setup
	@scripts/build release

package: setup
	@scripts/paquet

windows: setup
	@scripts/windows

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz build-windows dist .tmp
