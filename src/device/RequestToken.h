#pragma once

#include <QByteArray>

#include <optional>

namespace cfgvault {

// The request token with which appliances from m0n0wall 1.8 on guard their
// forms against cross-site request forgery: every page hands out a hidden field
// `__csrf_magic`, bound to the session cookie, and a form posted without it is
// refused.
namespace RequestToken {

// The name of the hidden field that carries the token.
inline constexpr char FieldName[] = "__csrf_magic";

// Whether an answer refuses a form for lack of a request token: a 403, or a 2xx
// whose body says "Bad request token" (the plain text m0n0wall sends with status
// 200) or "CSRF check failed" (the page of other builds of the same guard).
bool isRefusal(long status, const QByteArray& body);

// The value of the first hidden input named `__csrf_magic` on a page, HTML
// character references resolved. Attributes may come in any order, quoted with
// double or single quotes or not at all; tag and attribute names and the type
// are read without regard to case. Nothing when the page holds no such field or
// its value is empty.
std::optional<QByteArray> fromPage(const QByteArray& page);

} // namespace RequestToken
} // namespace cfgvault
