#pragma once

#include <filesystem>
#include <string>

namespace cfgvault {

// Makes sure the HTTP client can speak TLS; runs when the main window is
// created and at the start of every backup and reboot run. Silent: it shows
// and logs nothing, and has no outcome for its callers.
//
// A Windows build writes each TLS library of TlsLibraries.h that is missing
// from the program's folder, extracted from the program's own executable. On
// this platform libcurl is linked against the system's OpenSSL and loads no
// library by file name, so provisioning only reads libcurl's version
// information (no file access) and does nothing else.
void provisionTlsLibraries();

// Run first thing in each program, before anything may use libcurl or
// OpenSSL. The Windows build loads both at their first use rather than at
// start (delay-loaded), so that a program whose folder lost the TLS libraries
// still starts and puts them back from its own resources; this provisions,
// then loads libcurl and with it the TLS libraries, because a first use that
// found them missing would end the process on the spot. Returns why they
// cannot be loaded, or an empty text. Here they load with the program.
std::string loadHttpClient();

// Whether libcurl was built with TLS support.
bool httpClientHasTls();

// The Windows provisioning steps over any folder: for each carried library,
// when nothing exists at `systemFolder`/file name, extract its resource from
// `executable` there. A file that exists is never read, checked or replaced.
// Outcomes are ignored.
void provisionTlsLibrariesInto(const std::filesystem::path& executable,
                               const std::filesystem::path& systemFolder);

} // namespace cfgvault
