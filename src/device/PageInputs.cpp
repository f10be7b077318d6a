/*
 * Scans raw page bytes for tags and hands their name, type and value attributes to callbacks,
 * building no tree of the page. The tag loop finds a "<", checks the tag's name, reads its
 * attributes with the character references resolved, then passes the result to the caller's
 * visitor, whose false ends the scan. The input lookups are thin wrappers over that loop; the
 * option lookup runs it twice, first to find the list and then over the list's own range. Nothing
 * is kept between calls, and the pointers used point into the caller's page, which must stay
 * unchanged meanwhile.
 */
#include "device/PageInputs.h"

#include "device/AsciiText.h"

#include <algorithm>
#include <cstring>

namespace cfgvault::PageInputs {

namespace {

using AsciiText::isBlank;
using AsciiText::lower;

// `word` must be lowercase already, since the page's side alone is folded. The length check comes
// first so that a tag cut off at the page's end is not read past.
bool startsWithLower(const char* at, const char* end, const char* word) {
    const size_t length = std::strlen(word);
    if (size_t(end - at) < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (lower(at[i]) != word[i])
            return false;
    }
    return true;
}

// Works in one pass, so resolved text is not resolved again: "&amp;lt;" becomes "&lt;", not "<".
// What it cannot resolve stays as written.
QByteArray resolveReferences(const char* from, const char* to) {
    static const std::pair<const char*, char> named[] = {
        {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
    QByteArray text;
    text.reserve(to - from);
    for (const char* at = from; at < to; ++at) {
        if (*at != '&') {
            text += *at;
            continue;
        }
        const char* rest = at + 1;
        // A reference must end within 8 bytes of the "&", which keeps the search for ";" short
        // when an "&" stands alone.
        const char* restEnd = rest + std::min<qsizetype>(8, to - rest);
        bool resolved = false;
        for (const auto& [name, c] : named) {
            const size_t length = std::strlen(name);
            if (size_t(restEnd - rest) >= length && std::memcmp(rest, name, length) == 0) {
                text += c;
                // Stops on the reference's ";", which the loop's own step then passes.
                at += length;
                resolved = true;
                break;
            }
        }
        const char* semicolon = std::find(rest, restEnd, ';');
        if (!resolved && rest < restEnd && *rest == '#' && semicolon != restEnd &&
            semicolon - rest > 1) {
            // For "&#x27;" the digits are "x27", read as hexadecimal 39, an apostrophe; without
            // the "x" they are decimal.
            const QByteArray digits(rest + 1, semicolon - rest - 1);
            bool ok = false;
            const uint code = digits.startsWith('x') || digits.startsWith('X')
                                  ? digits.mid(1).toUInt(&ok, 16)
                                  : digits.toUInt(&ok, 10);
            if (ok && code > 0 && code < 128) {
                text += char(code);
                at = semicolon;
                resolved = true;
            }
        }
        if (!resolved)
            text += '&';
    }
    return text;
}

// Reads the attributes of the tag whose name ends at `at`, up to its closing
// ">"; `at` ends past the tag.
Input readAttributes(const char*& at, const char* end) {
    Input input;
    bool hasType = false;
    while (at < end) {
        while (at < end && (isBlank(*at) || *at == '/'))
            ++at;
        if (at >= end || *at == '>')
            break;
        const char* nameStart = at;
        // A stray "=" gives an empty name, which matches no attribute, but the value step below
        // still moves on, so the outer loop cannot stall.
        while (at < end && !isBlank(*at) && *at != '=' && *at != '>' && *at != '/')
            ++at;
        const char* nameEnd = at;
        while (at < end && isBlank(*at))
            ++at;
        const char* valueStart = at;
        const char* valueEnd = at;
        if (at < end && *at == '=') {
            ++at;
            while (at < end && isBlank(*at))
                ++at;
            if (at < end && (*at == '"' || *at == '\'')) {
                const char quote = *at++;
                valueStart = at;
                // A ">" inside quotes belongs to the value and does not end the tag.
                while (at < end && *at != quote)
                    ++at;
                valueEnd = at;
                if (at < end)
                    ++at;
            } else {
                valueStart = at;
                // A "/" does not end an unquoted value, so a path stays whole.
                while (at < end && !isBlank(*at) && *at != '>')
                    ++at;
                valueEnd = at;
            }
        }
        const qsizetype nameLength = nameEnd - nameStart;
        auto is = [&](const char* word) {
            return nameLength == qsizetype(std::strlen(word)) &&
                   startsWithLower(nameStart, nameEnd, word);
        };
        // The flag is set even for an attribute without "=", whose value is then empty; it tells
        // an empty attribute from an absent one.
        if (!input.hasName && is("name")) {
            input.hasName = true;
            input.name = resolveReferences(valueStart, valueEnd);
        } else if (!hasType && is("type")) {
            hasType = true;
            input.type = resolveReferences(valueStart, valueEnd).toLower();
        } else if (!input.hasValue && is("value")) {
            input.hasValue = true;
            input.value = resolveReferences(valueStart, valueEnd);
        }
    }
    if (at < end)
        ++at;
    return input;
}

// Calls `visit` for every tag named `tag` ("<" and the name in lowercase)
// between `at` and `end`, with its attributes and where it ends, until `visit`
// returns false.
void forEachTag(const char* at, const char* end, const char* tag,
                const std::function<bool(const Input&, const char*)>& visit) {
    const size_t tagLength = std::strlen(tag);
    while (at < end) {
        at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
        if (!at)
            return;
        if (!startsWithLower(at, end, tag)) {
            ++at;
            continue;
        }
        at += tagLength;
        if (at < end && !isBlank(*at) && *at != '/' && *at != '>')
            continue; // "<inputs": some other tag
        const Input input = readAttributes(at, end);
        if (!visit(input, at))
            return;
    }
}

// Where the first `word` (lowercase) stands from `at` on, without regard to
// case; `end` when it does not.
const char* findLower(const char* at, const char* end, const char* word) {
    for (; at < end; ++at) {
        // `word[0]` is matched exactly, so it must be a character without case, such as "<".
        at = static_cast<const char*>(std::memchr(at, word[0], size_t(end - at)));
        if (!at)
            return end;
        if (startsWithLower(at, end, word))
            return at;
    }
    return end;
}

} // namespace

void forEach(const QByteArray& page, const std::function<bool(const Input&)>& visit) {
    const char* const begin = page.constData();
    forEachTag(begin, begin + page.size(), "<input",
               [&](const Input& input, const char*) { return visit(input); });
}

bool has(const QByteArray& page, const QByteArray& name) {
    bool found = false;
    forEach(page, [&](const Input& input) {
        // Overwriting is harmless, as the first match ends the scan.
        found = input.hasName && input.name == name;
        return !found;
    });
    return found;
}

QList<QByteArray> optionValues(const QByteArray& page, const QByteArray& name) {
    const char* const end = page.constData() + page.size();
    const char* listStart = nullptr;
    forEachTag(page.constData(), end, "<select", [&](const Input& select, const char* after) {
        if (select.hasName && select.name == name)
            listStart = after;
        return listStart == nullptr;
    });
    QList<QByteArray> values;
    if (!listStart)
        return values;
    // Without a closing tag the list runs to the page's end.
    const char* const listEnd = findLower(listStart, end, "</select");
    forEachTag(listStart, listEnd, "<option", [&](const Input& option, const char*) {
        if (option.hasValue)
            values << option.value;
        return true;
    });
    return values;
}

} // namespace cfgvault::PageInputs
