# The README's two commands, and a few helpers.
#   make run    installs what is missing, builds and starts the cloning program
#   make test   installs what is missing, builds the sanitizer build and runs every test
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
REL   := build/release
TST   := build/test

.PHONY: run test deps release testbuild run-adjust sim bench format clean

deps:
	@scripts/install-deps

release: deps
	@cmake -S . -B $(REL) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ58_TESTS=OFF -DQ58_BENCH=OFF >/dev/null
	@cmake --build $(REL) -j $(JOBS)

run: release
	@scripts/run-gui $(REL)/bin/PGQ58LM

run-adjust: release
	@scripts/run-gui $(REL)/bin/PGQ58LMADJ

sim: release
	$(REL)/bin/radiosim --link /tmp/q58sim

bench: release
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ58_TESTS=OFF -DQ58_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/run-bench build/bench

testbuild: deps
	@cmake -S . -B $(TST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ58_SANITIZE=ON -DQ58_BENCH=OFF \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
	@cmake --build $(TST) -j $(JOBS)

test: testbuild
	@cd $(TST) && ctest --output-on-failure -j $(JOBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
