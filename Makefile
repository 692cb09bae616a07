.PHONY: run test bench setup build package clean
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

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz dist .tmp
