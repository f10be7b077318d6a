#include "device/RequestToken.h"

#include <QHash>

namespace cfgvault::RequestToken {

namespace {

using Attributes = QHash<QByteArray, QByteArray>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Resolves the character references a token value might hold: the five named
// ones of XML and numeric ones below 128 (a token is plain ASCII).
QByteArray resolveReferences(const QByteArray& raw) {
    static const std::pair<const char*, char> named[] = {
        {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
    QByteArray text;
    for (qsizetype at = 0; at < raw.size(); ++at) {
        if (raw[at] != '&') {
            text += raw[at];
            continue;
        }
        const QByteArray rest = raw.mid(at + 1, 8);
        bool resolved = false;
        for (const auto& [name, c] : named) {
            if (rest.startsWith(name)) {
                text += c;
                at += qsizetype(qstrlen(name));
                resolved = true;
                break;
            }
        }
        const qsizetype semicolon = rest.indexOf(';');
        if (!resolved && rest.startsWith('#') && semicolon > 1) {
            const QByteArray digits = rest.mid(1, semicolon - 1);
            bool ok = false;
            const uint code = digits.startsWith('x') || digits.startsWith('X')
                                  ? digits.mid(1).toUInt(&ok, 16)
                                  : digits.toUInt(&ok, 10);
            if (ok && code > 0 && code < 128) {
                text += char(code);
                at += semicolon + 1;
                resolved = true;
            }
        }
        if (!resolved)
            text += '&';
    }
    return text;
}

// Reads the attributes of the tag whose name ends at `at`, up to its closing
// ">"; names lowercased, the first of a repeated name kept. `at` ends past the
// tag.
Attributes readAttributes(const QByteArray& page, qsizetype& at) {
    Attributes attributes;
    const qsizetype end = page.size();
    while (at < end) {
        while (at < end && (isBlank(page[at]) || page[at] == '/'))
            ++at;
        if (at >= end || page[at] == '>')
            break;
        const qsizetype nameStart = at;
        while (at < end && !isBlank(page[at]) && page[at] != '=' && page[at] != '>' &&
               page[at] != '/')
            ++at;
        const QByteArray name = page.mid(nameStart, at - nameStart).toLower();
        while (at < end && isBlank(page[at]))
            ++at;
        QByteArray value;
        if (at < end && page[at] == '=') {
            ++at;
            while (at < end && isBlank(page[at]))
                ++at;
            if (at < end && (page[at] == '"' || page[at] == '\'')) {
                const char quote = page[at++];
                qsizetype close = page.indexOf(quote, at);
                if (close < 0)
                    close = end;
                value = page.mid(at, close - at);
                at = close + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < end && !isBlank(page[at]) && page[at] != '>')
                    ++at;
                value = page.mid(valueStart, at - valueStart);
            }
        }
        if (!name.isEmpty() && !attributes.contains(name))
            attributes.insert(name, resolveReferences(value));
    }
    ++at;
    return attributes;
}

} // namespace

bool isRefusal(long status, const QByteArray& body) {
    if (status == 403)
        return true;
    return status >= 200 && status <= 299 &&
           (body.contains("Bad request token") || body.contains("CSRF check failed"));
}

std::optional<QByteArray> fromPage(const QByteArray& page) {
    static const QByteArray tag = "<input";
    const QByteArray lowered =
        page.toLower(); // same offsets: tags are found without regard to case
    for (qsizetype at = 0; (at = lowered.indexOf(tag, at)) >= 0;) {
        at += tag.size();
        if (at < page.size() && !isBlank(page[at]) && page[at] != '/' && page[at] != '>')
            continue; // "<inputs": some other tag
        const Attributes attributes = readAttributes(page, at);
        if (attributes.value("name") == FieldName &&
            attributes.value("type").toLower() == "hidden") {
            const QByteArray value = attributes.value("value");
            if (!value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

} // namespace cfgvault::RequestToken
