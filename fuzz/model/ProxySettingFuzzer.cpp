// The proxy setting over arbitrary text: reading it never fails on any input,
// the shown form never holds a password, and an edit that leaves the shown form
// as it was gives back the stored setting whole.
#include "model/ProxySetting.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "proxy setting: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ProxySetting> parsed = ProxySetting::parse(text);
    const QString shown = ProxySetting::shown(text);
    if (!ProxySetting::password(shown).isEmpty())
        mismatch("the shown form holds a password");
    if (shown.size() > text.size())
        mismatch("the shown form is longer than the setting");
    if (parsed && !ProxySetting::password(text).isEmpty() &&
        ProxySetting::withStoredPassword(shown, text) != text)
        mismatch("an unchanged edit loses the stored password");
    (void)ProxySetting::fromStored(text);
    return 0;
}
