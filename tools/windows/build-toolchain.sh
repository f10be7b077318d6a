#!/usr/bin/env bash
# Builds the Windows libraries `make windows` links against, from their public
# sources, into one folder (CFGVAULT_WINDOWS_SDK):
#   tools/windows/build-toolchain.sh SDK_FOLDER
# SDK_FOLDER/qt6-mingw      Qt 6.4.2 qtbase (Core, Gui, Widgets, Concurrent,
#                           Test, Sql; the qwindows plugin); no Network, D-Bus,
#                           Xml or OpenGL
# SDK_FOLDER/prefix         SQLite as a DLL
# SDK_FOLDER/prefix-openssl OpenSSL's crypto and TLS libraries, which the
#                           programs also carry in their resources
# SDK_FOLDER/prefix-curl    libcurl over that OpenSSL, with Windows' own
#                           certificate store for verification
# SDK_FOLDER/prefix-libgit2 libgit2 over WinHTTP
# The host side is Debian 12's Qt 6.4.2 (moc, rcc, uic), whose version the
# Windows Qt must match. Takes an hour or more on two cores. Apply the
# distributions' security fixes to these versions before shipping a build.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SDK_FOLDER" >&2; exit 2; }
sdk=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
CFGVAULT_EXTRA_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev curl xz-utils unzip perl python3" \
    "$here/../install-deps.sh"

qt_version=6.4.2
sqlite_year=2025 sqlite_version=3530300 # 3.53.3
# The OpenSSL release line that Debian 12 maintains; its security fixes
# come as new 3.0 releases.
openssl_version=3.0.22
curl_version=8.21.0
libgit2_version=1.9.7
src=$sdk/src
mkdir -p "$src" "$sdk/prefix/bin" "$sdk/prefix/lib" "$sdk/prefix/include"
jobs=${JOBS:-$(nproc)}

fetch() { # URL FILE
    [ -f "$src/$2" ] || curl -fL --retry 3 -o "$src/$2" "$1"
}
fetch "https://download.qt.io/archive/qt/${qt_version%.*}/$qt_version/submodules/qtbase-everywhere-src-$qt_version.tar.xz" qtbase.tar.xz
fetch "https://www.sqlite.org/$sqlite_year/sqlite-amalgamation-$sqlite_version.zip" sqlite.zip
fetch "https://github.com/openssl/openssl/releases/download/openssl-$openssl_version/openssl-$openssl_version.tar.gz" openssl.tar.gz
fetch "https://curl.se/download/curl-$curl_version.tar.xz" curl.tar.xz
fetch "https://github.com/libgit2/libgit2/archive/refs/tags/v$libgit2_version.tar.gz" libgit2.tar.gz

# The toolchain file the libraries are built with: Debian's mingw-w64 with
# the posix thread model.
cat >"$sdk/mingw64.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $sdk/qt6-mingw $sdk/prefix $sdk/prefix-openssl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
CMAKE

# SQLite: the amalgamation as a DLL, with the column metadata Qt's driver needs.
(
    cd "$src" && rm -rf sqlite && mkdir sqlite && cd sqlite && unzip -q ../sqlite.zip
    cd sqlite-amalgamation-*
    defs="-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_DQS=0 -DSQLITE_ENABLE_COLUMN_METADATA"
    x86_64-w64-mingw32-gcc-posix -O2 $defs -c sqlite3.c -o sqlite3.o
    x86_64-w64-mingw32-gcc-posix -shared -o sqlite3.dll sqlite3.o -Wl,--out-implib,libsqlite3.dll.a
    x86_64-w64-mingw32-strip --strip-unneeded sqlite3.dll
    cp sqlite3.dll "$sdk/prefix/bin/"
    cp libsqlite3.dll.a "$sdk/prefix/lib/"
    cp sqlite3.h sqlite3ext.h "$sdk/prefix/include/"
)

# Qt's qtbase, with the patch that lets the platform plugin build without Direct2D.
(
    cd "$src" && rm -rf "qtbase-everywhere-src-$qt_version" && tar xf qtbase.tar.xz
    cd "qtbase-everywhere-src-$qt_version"
    patch -p1 <"$here/patches/qtbase-6.4.2-no-direct2d-fontdb.patch"
    mkdir -p "$src/build-qt" && cd "$src/build-qt"
    cmake -G Ninja "$src/qtbase-everywhere-src-$qt_version" \
        -DCMAKE_TOOLCHAIN_FILE="$sdk/mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$sdk/qt6-mingw" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_EXAMPLES_BY_DEFAULT=OFF -DQT_BUILD_TESTS_BY_DEFAULT=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_network=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_sql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF \
        -DFEATURE_sql_mysql=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_oci=OFF \
        -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF \
        -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_qmake=OFF -DFEATURE_pkg_config=OFF
    cmake --build . -j "$jobs"
    cmake --install .
)

# OpenSSL as two DLLs, libcrypto-3-x64.dll and libssl-3-x64.dll. The same
# library serves the legacy appliances' TLS 1.0, which current Windows turns
# off in its own TLS (Schannel), and tells the key of each handshake for
# pinning. No engines, modules, legacy provider or compression; the
# configuration file is looked for below the install folder it names, in
# Program Files, which only an administrator may write.
(
    cd "$src" && rm -rf "openssl-$openssl_version" && tar xf openssl.tar.gz
    cd "openssl-$openssl_version"
    ./Configure mingw64 shared no-tests no-engine no-comp no-legacy no-module no-dso \
        "--prefix=C:/Program Files/OpenSSL" --openssldir=ssl --libdir=lib \
        --cross-compile-prefix=x86_64-w64-mingw32- -O2
    make -j "$jobs" build_libs
    rm -rf "$sdk/prefix-openssl"
    mkdir -p "$sdk/prefix-openssl/bin" "$sdk/prefix-openssl/lib" "$sdk/prefix-openssl/include"
    cp libcrypto-3-x64.dll libssl-3-x64.dll "$sdk/prefix-openssl/bin/"
    x86_64-w64-mingw32-strip --strip-unneeded "$sdk/prefix-openssl/bin/"*.dll
    cp libcrypto.dll.a libssl.dll.a "$sdk/prefix-openssl/lib/"
    cp -r include/openssl "$sdk/prefix-openssl/include/"
)

# libcurl over that OpenSSL, verifying with Windows' certificate store.
(
    cd "$src" && rm -rf "curl-$curl_version" build-curl && tar xf curl.tar.xz
    cmake -G Ninja -S "curl-$curl_version" -B build-curl \
        -DCMAKE_TOOLCHAIN_FILE="$sdk/mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$sdk/prefix-curl" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DBUILD_CURL_EXE=OFF \
        -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$sdk/prefix-openssl" -DCURL_USE_SCHANNEL=OFF \
        -DCURL_CA_NATIVE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_WINDOWS_SSPI=ON \
        -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DUSE_NGHTTP2=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF \
        -DCURL_USE_PKGCONFIG=OFF
    cmake --build build-curl -j "$jobs"
    cmake --install build-curl
)

# libgit2 over WinHTTP, with its own zlib.
(
    cd "$src" && rm -rf "libgit2-$libgit2_version" build-libgit2 && tar xf libgit2.tar.gz
    cmake -G Ninja -S "libgit2-$libgit2_version" -B build-libgit2 \
        -DCMAKE_TOOLCHAIN_FILE="$sdk/mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$sdk/prefix-libgit2" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_CLI=OFF \
        -DBUILD_EXAMPLES=OFF -DUSE_HTTPS=WinHTTP -DUSE_SSH=OFF -DUSE_BUNDLED_ZLIB=ON \
        -DREGEX_BACKEND=builtin -DUSE_HTTP_PARSER=builtin -DUSE_NTLMCLIENT=OFF -DUSE_GSSAPI=OFF
    cmake --build build-libgit2 -j "$jobs"
    cmake --install build-libgit2
)
echo "Built: $sdk (make windows CFGVAULT_WINDOWS_SDK=$sdk)"
