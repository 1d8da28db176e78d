# Front door of the build: `make test` sets up, builds and runs every test; `make bench` measures kernels.
SHELL      := /bin/bash
JOBS       ?= $(shell nproc)
TEST_DIR   ?= build/test
BENCH_DIR  ?= build/bench
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps bench-deps test configure-test build-test bench run clean

# The build types of the program users run and of the benchmarks. CMakeLists.txt gives both the same
# optimisation flags (the program keeps its debug information); the test ok_optimisation_flags configures
# both with these arguments and fails when their engine command lines differ in them.
RUN_CONFIG   := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOK_SANITIZE=OFF -DOK_BUILD_TESTS=OFF
BENCH_CONFIG := -DCMAKE_BUILD_TYPE=Release -DOK_BUILD_TESTS=OFF -DOK_BUILD_BENCH=ON

deps:
	bash scripts/install-deps.sh

bench-deps:
	bash scripts/install-deps.sh --bench

configure-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOK_SANITIZE=ON -DOK_BUILD_TESTS=ON

build-test: configure-test
	cmake --build $(TEST_DIR) -j $(JOBS)

# Every test runs once. Only a test whose failure was the leak checker's tracer crashing at the process's exit
# (it stops every thread there and can crash while the OpenCL runtime's threads wind down, after every check
# passed) runs a second time, and the last lines of the log name it; any other failure fails the run at once.
test: build-test
	bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

bench: bench-deps
	cmake -S . -B $(BENCH_DIR) -G Ninja $(BENCH_CONFIG)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

# Builds the program with its data in build/run and starts it, with FILE when given: one picture or project, or
# several pictures of one kind separated by blanks (the program's command line joins its arguments by blanks,
# so a name with blanks is taken whole only when it names one file). Every file is checked before anything is
# built and handed over as an absolute path. The environment names build/run/program.pid to the program, which
# writes its process id there once it keeps the window; a later start that hands its files to the running
# window leaves it naming that window (scripts/check-run.sh ends it with SIGTERM).
RUN_DIR    ?= build/run
run_files = bash scripts/run-files.sh "$(FILE)"
run:
	@$(run_files) >/dev/null
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: start it on one, or without a screen as: xvfb-run -s \"-screen 0 1920x1080x24\" make run FILE=..."; \
	  exit 1; fi
	bash scripts/install-deps.sh
	cmake -S . -B $(RUN_DIR) -G Ninja $(RUN_CONFIG)
	cmake --build $(RUN_DIR) -j $(JOBS) --target orvane-kestova-professional
	@files="$$($(run_files))" || exit 1; set --; \
	  if [ -n "$$files" ]; then while IFS= read -r f; do set -- "$$@" "$$f"; done <<< "$$files"; fi; \
	  cd $(RUN_DIR) && export ORVANE_KESTOVA_PID_FILE="$$PWD/program.pid" && exec ./orvane-kestova-professional "$$@"

clean:
	rm -rf build
