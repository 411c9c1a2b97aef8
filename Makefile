# Two commands set everything up on a fresh Debian 12 machine:
#   make demo   builds and runs tendral on its built-in scene
#   make test   builds everything and runs every test
BUILD ?= build
DEMO_OUT ?= demo-out
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libpng-dev zlib1g-dev libassimp-dev minetest-data \
            libsdl2-dev libfreetype-dev fonts-dejavu-core xvfb xdotool imagemagick

.PHONY: all deps configure build test demo bench format clean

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

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc) --timeout 600

demo: build
	$(BUILD)/bin/tendral demo --out $(DEMO_OUT)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
