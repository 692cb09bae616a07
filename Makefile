.PHONY: run test bench setup build package windows package-windows clean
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

# The Windows installer around build-windows/mirelo.exe; MIRELO_EXE=<file.exe> packages
# that program instead, without the cross build (to try the installer alone).
package-windows: $(if $(MIRELO_EXE),,windows)
	@scripts/paquet-windows $(MIRELO_EXE)

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz build-windows dist .tmp
