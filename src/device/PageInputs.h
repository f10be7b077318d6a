#pragma once

#include <QByteArray>

#include <QList>

#include <functional>

namespace cfgvault {

// The input fields of an HTML page, as an appliance's forms hand them out
// (hidden tokens, the login form's fields, a select list's options). A small reader rather than an
// HTML parser: it finds each `<input` tag without regard to case and reads its attributes, quoted
// with double or single quotes or not at all, in any order.
namespace PageInputs {

// One input tag's attributes that matter here; a repeated attribute counts
// once, the first time. Values have their character references resolved (the
// five named ones of XML and numeric ones below 128: the fields read here are
// plain ASCII).
struct Input {
    QByteArray name;
    QByteArray type; // lowercased
    QByteArray value;
    bool hasName = false;
    bool hasValue = false;
};

// Calls `visit` for every input tag in page order until it returns false.
void forEach(const QByteArray& page, const std::function<bool(const Input&)>& visit);

// Whether an input named `name` (exactly) is on the page.
bool has(const QByteArray& page, const QByteArray& name);

// The values of the options of the first select list named `name` (exactly),
// in page order; an option without a value attribute is left out.
QList<QByteArray> optionValues(const QByteArray& page, const QByteArray& name);

} // namespace PageInputs
} // namespace cfgvault
