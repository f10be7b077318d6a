/*
 * Cuts out the n-th field, counted from 1, taking repeated separators as one; when separators run
 * out the rest stays, so "a b" gives "b" for 3.
 */
#include "platform/FieldText.h"

#include <QStringView>

namespace cfgvault {

QString getField(const QString& text, QChar separator, int n) {
    QStringView rest(text);
    for (int i = 1; i < n; ++i) {
        const qsizetype at = rest.indexOf(separator);
        if (at >= 0)
            rest = rest.mid(at + 1);
        while (!rest.isEmpty() && rest.front() == separator)
            rest = rest.mid(1);
    }
    const qsizetype at = rest.indexOf(separator);
    return (at < 0 ? rest : rest.left(at)).toString();
}

} // namespace cfgvault
