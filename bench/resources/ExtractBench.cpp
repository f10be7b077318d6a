// Extracting a 1 MB resource from a 50 MB executable with 5,000 resources,
// against a plain copy of the same file in the same run. The extraction makes
// one full working copy, so the ratio shows what the open, the walk of the
// resource directory and the write add to it.
#include "resources/ResourceExtraction.h"
#include "support/resources/PeImageWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cfgvault;
using Clock = std::chrono::steady_clock;

constexpr int ResourceCount = 5000;
constexpr std::size_t TargetSize = 1 << 20;
constexpr std::size_t FileSize = 50u << 20;
constexpr int Rounds = 7;

test::Bytes filler(std::size_t size, unsigned seed) {
    test::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 131 + seed * 7) >> 3);
    return bytes;
}

std::u16string numberedName(int i) {
    const std::string text = "RES" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// 4,999 resources that share the rest of the 50 MB, and the 1 MB one last,
// so that the lookup passes every entry of the name directory.
void writeCarrier(const fs::path& path) {
    const std::size_t otherSize = (FileSize - TargetSize) / (ResourceCount - 1) - 64;
    std::vector<test::PeResource> resources;
    resources.reserve(ResourceCount);
    for (int i = 0; i < ResourceCount - 1; ++i)
        resources.push_back({u"DLLFILE", numberedName(i), 0x409, filler(otherSize, unsigned(i))});
    resources.push_back({u"DLLFILE", u"LIBEAY32DLL", 0x409, filler(TargetSize, 1)});
    const test::Bytes image = test::minimalPe(test::encodeResourceSection(resources));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

template <typename Work> double millisecondsOf(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "cfgvault-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    // The working copies go to the same folder as the plain copies.
    setenv("TMPDIR", folder.c_str(), 1);
    const fs::path carrier = folder / "carrier.exe";
    const fs::path copy = folder / "copy.exe";
    const fs::path target = folder / "libeay32.dll";
    writeCarrier(carrier);
    fs::copy_file(carrier, copy, fs::copy_options::overwrite_existing); // warm the cache
    fs::remove(copy);

    std::vector<double> copies, extractions;
    bool extracted = true;
    for (int round = 0; round < Rounds; ++round) {
        copies.push_back(millisecondsOf(
            [&] { fs::copy_file(carrier, copy, fs::copy_options::overwrite_existing); }));
        fs::remove(copy);
        extractions.push_back(millisecondsOf([&] {
            extracted = extractResource(carrier, u"DLLFILE", u"LIBEAY32DLL", target) && extracted;
        }));
        extracted = extracted && fs::file_size(target) == TargetSize;
        fs::remove(target);
    }
    const std::uintmax_t size = fs::file_size(carrier);
    fs::remove_all(folder);
    if (!extracted) {
        std::fprintf(stderr, "extraction failed\n");
        return 1;
    }
    const double copyMs = median(copies);
    const double extractMs = median(extractions);
    std::printf("extract_50mb_ms: %.1f ms\n", extractMs);
    std::printf("copy_50mb_ms: %.1f ms\n", copyMs);
    std::printf("extract_carrier_mb: %.1f MB\n", double(size) / (1 << 20));
    std::printf("extract_ratio_vs_copy: %.2f x\n", extractMs / copyMs);
    return 0;
}
