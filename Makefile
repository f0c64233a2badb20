# The two commands a user needs: `make run` and `make test`.
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# make test SANITIZE=address,undefined [CC=clang CXX=clang++]: the host programs with those
# sanitizers, in a build directory of their own per sanitizer list and compiler.
SANITIZE ?=
ifneq ($(SANITIZE),)
comma := ,
BUILD ?= build-$(subst $(comma),-,$(SANITIZE))-$(notdir $(CXX))
CMAKE_FLAGS += -DSANITIZE=$(SANITIZE) -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX)
endif
BUILD    ?= build

.PHONY: all build deps run-deps run-build run web test bench screens fuzz soak coverage clean

all: build

# The Debian packages (scripts/install-deps): running needs the run tier, the suite, the
# benchmarks and the fuzzers the test tier too.
deps:
	@scripts/install-deps test
run-deps:
	@scripts/install-deps run

# The build directory is configured with the suite (TESTS=ON) for the developers' targets;
# `make run` and `make web` configure it without (TESTS=OFF) when nothing is configured
# yet, and build only what they run.
# Ninja where it is installed (the run tier brings it): it keeps both cores busy across the
# targets, where make's recursive Makefiles wait at each directory. A build directory keeps
# the generator it was configured with.
GENERATOR := $(if $(shell command -v ninja 2> /dev/null),-G Ninja)
CONFIGURE = cmake -S . -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,$(GENERATOR)) $(CMAKE_FLAGS)

build: deps
	@grep -qs '^TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DTESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# One test more than the cores: many tests spend part of their time waiting on the
# processes they start (the simulator, Chromium, the new user's build).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

# Running needs the firmware, the simulator and the media, not the tests. Without a
# terminal the build prints nothing: configuring and building go to build/run/build.log,
# whose end is shown when they fail.
BUILD_FOR_RUN = { [ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DTESTS=OFF; } && \
                cmake --build $(BUILD) -j $(JOBS) --target firmware s3cev40-sim media
run-build: run-deps
	@if [ -t 0 ] && [ -t 1 ]; then \
	  $(BUILD_FOR_RUN); \
	else \
	  mkdir -p $(BUILD)/run; \
	  ( $(BUILD_FOR_RUN) ) > $(BUILD)/run/build.log 2>&1 || \
	    { tail -n 30 $(BUILD)/run/build.log; echo "make: the build failed; all of its output is in $(BUILD)/run/build.log"; exit 1; }; \
	fi

# The media device on the simulated board: in a terminal in real time, else the demo.
run: run-build
	@scripts/run-device $(BUILD)

# The same as a page in a browser: open the address it prints.
PORT ?= 8040
web: run-build
	$(BUILD)/sim/s3cev40-sim --web=$(PORT) --media $${MEDIA:-$(BUILD)/media} $(BUILD)/firmware/proyecto.elf

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$(basename $$b)"; $$b; done

# The device scenarios' expected screens, written anew from what the panel shows:
# review them (git diff, an image viewer) before committing.
screens: build
	S3CEV40_WRITE_SCREENS=1 $(BUILD)/tests/scenario_tests --gtest_filter='Device*' --gtest_brief=1
	@echo "wrote tests/scenarios/screens/*.png: look at each before committing"

# The device under about SOAK_EVENTS seeded random presses over at least SOAK_MINUTES
# emulated minutes, as a campaign (docs/campaigns.md) of one-minute runs of up to 40
# presses each (fewer when they do not fit in the minute), seeds 1, 2, ..., on JOBS
# cores, the store check on: the same seeds make the same runs on any machine.
SOAK_EVENTS  ?= 10000
SOAK_MINUTES ?= 30
SOAK_RUNS = $(shell echo $$(( $(SOAK_MINUTES) > ($(SOAK_EVENTS) + 39) / 40 ? $(SOAK_MINUTES) : ($(SOAK_EVENTS) + 39) / 40 )))
soak: build
	$(BUILD)/sim/s3cev40-campaign --image $(BUILD)/firmware/proyecto.elf --media $(BUILD)/media --check-stores \
	  --script random:$$(( ($(SOAK_EVENTS) + $(SOAK_RUNS) - 1) / $(SOAK_RUNS) )) --seeds 1-$(SOAK_RUNS) --for 64 \
	  --jobs $(JOBS) --out $(BUILD)/soak-runs

# The firmware's line coverage (docs/coverage.md): the demo, the device's scenarios and
# a soak of COVERAGE_EVENTS presses, added up and drawn into $(BUILD)/coverage/index.html.
COVERAGE_EVENTS  ?= 2000
COVERAGE_MINUTES ?= 10
coverage: build
	cmake --build $(BUILD) --target soak_run -j $(JOBS)
	@scripts/run-coverage $(BUILD) $(COVERAGE_EVENTS) $(COVERAGE_MINUTES) $(JOBS)

# Each parser of outside input under libFuzzer with ASan and UBSan, FUZZ_SECONDS each
# (clang, in a build directory of its own): prints the executions and the coverage reached.
FUZZ_SECONDS ?= 60
FUZZ_BUILD   ?= build-fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DSANITIZE=address,undefined
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

clean:
	rm -rf $(BUILD)
