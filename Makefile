# Two commands set everything up on a fresh Debian 12 machine:
#   make demo   builds and runs tendral on its built-in scene
#   make test   builds everything and runs every test
#   make fuzz   builds the fuzz targets (clang); make fuzz-run runs each for FUZZ_SECONDS
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_COVERAGE_BUILD ?= build-fuzz-coverage
DEMO_OUT ?= demo-out
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libpng-dev zlib1g-dev libassimp-dev libtinygltf-dev minetest-data \
            minetest-mod-maidroid minetest-mod-3d-armor libirrlicht-doc \
            libsdl2-dev libfreetype-dev fonts-dejavu-core xvfb xdotool imagemagick \
            clang libclang-rt-14-dev time llvm-14 nlohmann-json3-dev python3

.PHONY: all deps node-deps configure build test demo bench fuzz fuzz-run fuzz-coverage format clean

all: build

# Installs the Debian packages that are missing (as root), or says how to.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

# The glTF validator and three.js the tests run (npm packages gltf-validator and three, pinned
# by package-lock.json), into node_modules/. Without node and npm (installed as root when missing) or without the npm
# registry the tests that need it say so and skip it.
node-deps:
	@if ! command -v npm >/dev/null 2>&1 && [ "$$(id -u)" = 0 ]; then \
	  echo "Installing: nodejs npm"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm || true; \
	fi; \
	if [ -f node_modules/gltf-validator/package.json ] && [ -f node_modules/three/package.json ]; then :; \
	elif command -v npm >/dev/null 2>&1; then \
	  npm ci --no-audit --no-fund --loglevel=error || echo "npm ci failed: the glTF validator and three.js tests will be skipped"; \
	else echo "npm not found: the glTF validator tests will be skipped (apt-get install nodejs npm)"; fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD)

test: build node-deps
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc) --timeout 600

demo: build
	$(BUILD)/bin/tendral demo --out $(DEMO_OUT)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# The fuzz targets and the plug-ins they load, built by clang with libFuzzer, ASan and UBSan.
fuzz: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DTENDRAL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD)

# Each target for FUZZ_SECONDS, all at once, from the seeds in fuzz/seeds.
fuzz-run: fuzz
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Which functions of the code each fuzz target names its inputs reach, and how often: over the
# seeds alone and over the corpus the last fuzz-run left in $(FUZZ_BUILD)/fuzz-corpus (llvm-cov,
# in a build of its own). The lists are in $(FUZZ_COVERAGE_BUILD)/coverage-NAME.txt.
fuzz-coverage: deps
	@[ -f $(FUZZ_COVERAGE_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COVERAGE_BUILD) \
	  -G Ninja -DTENDRAL_FUZZ=ON -DTENDRAL_FUZZ_COVERAGE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_COVERAGE_BUILD)
	fuzz/coverage $(FUZZ_COVERAGE_BUILD) $(FUZZ_BUILD)/fuzz-corpus

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
