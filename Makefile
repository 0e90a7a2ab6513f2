# The two commands of the project: `make run` and `make test`.
# Everything else (dependencies, CMake, the machine) is done from here.

BUILD      ?= build
TEST_BUILD ?= build-test
PREFIX     ?= /usr/local
GENERATOR  := -G Ninja

.PHONY: run test build deps bench fuzz clean format install

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

# The tavomenu command, the host tools, the diskette and the manual pages
# under PREFIX; DESTDIR stages them elsewhere, as packagers do.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: deps
	@cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=ON -DTAVO_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j 4 --timeout 300

bench: build
	@scripts/bench.sh $(BUILD)

fuzz: deps
	@scripts/fuzz.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
