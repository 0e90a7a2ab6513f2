# The two commands of the project: `make run` and `make test`.
# Everything else (dependencies, CMake, the machine) is done from here.

BUILD      ?= build
TEST_BUILD ?= build-test
DEB_BUILD  ?= build-deb
PREFIX     ?= /usr/local
GENERATOR  := -G Ninja

.PHONY: run test build deps bench fuzz clean format install deb

# Each target installs the packages of its purpose (scripts/deps.sh).
deps:
	@scripts/deps.sh run

build: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

# The tavomenu command, the host tools, the diskette and the manual pages
# under PREFIX; DESTDIR stages them elsewhere, as packagers do.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

test:
	@scripts/deps.sh test
	@cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=ON -DTAVO_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j 4 --timeout 300

bench:
	@scripts/deps.sh bench
	@$(MAKE) --no-print-directory build
	@scripts/bench.sh $(BUILD)

# The Debian package, from a build of its own: the programs linked against
# the system's shared libraries and built with Debian's hardening flags, as
# Debian wants them, and installed under /usr. Ends with lintian's verdict;
# its errors fail the target.
deb:
	@scripts/deps.sh deb
	@cmake -S . -B $(DEB_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_STATIC=OFF \
	  -DCMAKE_CXX_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD)
	@deb=$$(scripts/deb.sh $(DEB_BUILD)) && echo "$$deb" && lintian --fail-on error "$$deb"

fuzz:
	@scripts/deps.sh fuzz
	@scripts/fuzz.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(DEB_BUILD)
