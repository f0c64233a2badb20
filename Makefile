# The two commands a user needs: `make run` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all build deps run web test bench screens clean

all: build

deps:
	@scripts/install-deps

CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
$(BUILD)/CMakeCache.txt: | deps
	$(CONFIGURE)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The device on the simulated board as a page in a browser: open the address it prints.
PORT ?= 8040
web: build
	$(BUILD)/sim/s3cev40-sim --web=$(PORT) --media $${MEDIA:-$(BUILD)/media} $(BUILD)/firmware/proyecto.elf

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Running needs the firmware, the simulator and the media, not the tests. Without a
# terminal `make run` prints its summary only: configuring and building go to
# build/run/build.log, whose end is shown when they fail.
BUILD_FOR_RUN = { [ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE); } && \
                cmake --build $(BUILD) -j $(JOBS) --target firmware s3cev40-sim media
run: deps
	@if [ -t 0 ] && [ -t 1 ]; then \
	  $(BUILD_FOR_RUN); \
	else \
	  mkdir -p $(BUILD)/run; \
	  ( $(BUILD_FOR_RUN) ) > $(BUILD)/run/build.log 2>&1 || \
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
