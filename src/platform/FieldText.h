#pragma once

#include <QChar>
#include <QString>

namespace cfgvault {

// Field n (from 1) of text split at a one-character separator; a run of
// separators counts as one, and a text with fewer fields repeats its last.
// The log's lines ("date|time|message") and the clock's "hh:mm:ss" are read
// with it.
QString getField(const QString& text, QChar separator, int n);

} // namespace cfgvault
