# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test package bench fuzz format lint layers clean windows windows-test

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/cfgvault

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# The Debian package cfgvault_<version>-<revision>_<arch>.deb, made by CPack
# from the build above and put beside this Makefile.
package: build
	rm -f $(BUILD_DIR)/cfgvault_*.deb cfgvault_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	cp $(BUILD_DIR)/cfgvault_*.deb .

bench: build
	@$(BUILD_DIR)/bench/run-benchmarks.sh $(BUILD_DIR)

fuzz:
	CFGVAULT_EXTRA_PACKAGES="clang libfuzzer-14-dev libclang-rt-14-dev" tools/install-deps.sh
	# -O1 as libFuzzer advises: assertions stay on, and runs go several times faster
	# than unoptimised code under the sanitizers.
	cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCFGVAULT_FUZZ=ON
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS) --target fuzzers

# Names as docs/coding-style.md has them, and every module linking on its own.
lint: build layers
	CFGVAULT_EXTRA_PACKAGES="clang-tidy" tools/install-deps.sh
	run-clang-tidy -p $(BUILD_DIR) -j $(JOBS) -quiet '^$(CURDIR)/(src|tests|bench|contrib)/.*\.cpp$$' \
	    > $(BUILD_DIR)/clang-tidy.log 2>&1 || { grep -A3 'error:' $(BUILD_DIR)/clang-tidy.log; exit 1; }

layers:
	JOBS=$(JOBS) tools/check-layers.sh $(BUILD_DIR)-layers

# The Windows build, cross-compiled with mingw-w64 against the Windows libraries
# in CFGVAULT_WINDOWS_SDK: by default the prebuilt ones the project carries in
# tools/windows/toolchain, unpacked once; tools/windows/build-toolchain.sh makes
# such a folder from the sources. build-windows/cfgvault.exe and
# cfgvault-window.exe, and a folder and .zip that run as they are. Release,
# without sanitizers or Debian's flags.
WINDOWS_DIR ?= build-windows
WINDOWS_SDK_CARRIED := $(BUILD_DIR)-windows-sdk
CFGVAULT_WINDOWS_SDK ?= $(WINDOWS_SDK_CARRIED)

# Unpacked again whenever an archive changes.
$(WINDOWS_SDK_CARRIED)/.unpacked: $(wildcard tools/windows/toolchain/*.tar.xz)
	rm -rf $(WINDOWS_SDK_CARRIED)
	mkdir -p $(WINDOWS_SDK_CARRIED)
	for archive in tools/windows/toolchain/*.tar.xz; do \
	    tar -xJf "$$archive" -C $(WINDOWS_SDK_CARRIED) || exit 1; \
	done
	touch $@

windows: $(if $(filter $(WINDOWS_SDK_CARRIED),$(CFGVAULT_WINDOWS_SDK)),$(WINDOWS_SDK_CARRIED)/.unpacked)
	@if [ -z "$(CFGVAULT_WINDOWS_SDK)" ] || [ ! -d "$(CFGVAULT_WINDOWS_SDK)/qt6-mingw" ]; then \
	    echo "make windows needs CFGVAULT_WINDOWS_SDK: the folder of the Windows libraries" >&2; \
	    echo "(qt6-mingw, prefix, prefix-openssl, prefix-curl, prefix-libgit2). Build it with" >&2; \
	    echo "  tools/windows/build-toolchain.sh SDK_FOLDER" >&2; \
	    echo "then: make windows CFGVAULT_WINDOWS_SDK=SDK_FOLDER" >&2; \
	    exit 2; \
	fi
	CFGVAULT_WINDOWS=1 tools/install-deps.sh
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsCross.cmake \
	    -DCFGVAULT_WINDOWS_SDK="$(abspath $(CFGVAULT_WINDOWS_SDK))" \
	    -DCFGVAULT_HARDENING=OFF -DCFGVAULT_BENCH=OFF
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	tools/windows/bundle.sh $(WINDOWS_DIR) "$(abspath $(CFGVAULT_WINDOWS_SDK))" \
	    $$(sed -n 's/^project(cfgvault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The Windows build's tests, run under Wine.
windows-test: windows
	CFGVAULT_WINDOWS_SDK="$(abspath $(CFGVAULT_WINDOWS_SDK))" tools/windows/test-under-wine.sh $(WINDOWS_DIR)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-fuzz $(BUILD_DIR)-layers
