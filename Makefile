# The two commands a user needs: `make run` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all build deps run test bench screens clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Without a terminal `make run` prints its summary only: the build's output goes to
# build/run/build.log, and is shown (its end) when the build fails.
run: deps
	@if [ -t 0 ] && [ -t 1 ]; then \
	  $(MAKE) --no-print-directory build; \
	else \
	  mkdir -p $(BUILD)/run; \
	  $(MAKE) --no-print-directory build > $(BUILD)/run/build.log 2>&1 || \
	    { tail -n 30 $(BUILD)/run/build.log; echo "make run: the build failed; all of its output is in $(BUILD)/run/build.log"; exit 1; }; \
	fi
	@scripts/run-device $(BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$(basename $$b)"; $$b; done

# The device scenarios' expected screens, written anew from what the panel shows:
# review them (git diff, an image viewer) before committing.
screens: build
	S3CEV40_WRITE_SCREENS=1 $(BUILD)/tests/scenario_tests --gtest_filter='Device*' --gtest_brief=1
	@echo "wrote tests/scenarios/screens/*.png: look at each before committing"

clean:
	rm -rf $(BUILD)
