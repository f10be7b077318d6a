/*
 * Extracts the first list item after the error heading and reduces its HTML to one line of plain
 * text in a single pass. Without the heading, an item after it or any visible text, there is no
 * error to report.
 */
#include "device/RestorePage.h"

#include <QByteArrayView>

namespace cfgvault::RestorePage {

namespace {

// Enough for every message the appliances give; a page that runs on past it
// is cut rather than read to its end.
constexpr qsizetype MaxErrorChars = 400;

const QByteArrayView ErrorsHeading = "The following input errors were detected";

// The entities htmlspecialchars() writes, and the blank every page uses.
const std::pair<QByteArrayView, char> Entities[] = {
    {"&amp;", '&'},   {"&lt;", '<'},   {"&gt;", '>'},    {"&quot;", '"'},
    {"&#039;", '\''}, {"&#39;", '\''}, {"&apos;", '\''}, {"&nbsp;", ' '},
};

} // namespace

std::optional<QString> inputError(const QByteArray& page) {
    const qsizetype heading = page.indexOf(ErrorsHeading);
    if (heading < 0)
        return std::nullopt;
    const qsizetype item = page.indexOf("<li>", heading);
    if (item < 0)
        return std::nullopt;
    const qsizetype start = item + 4;
    qsizetype end = page.indexOf("</li>", start);
    // A page that breaks off inside the item still gives the text it has.
    if (end < 0)
        end = page.size();
    const QByteArrayView raw = QByteArrayView(page).sliced(start, end - start);

    QByteArray text;
    bool inTag = false;
    bool blank = false;
    for (qsizetype at = 0; at < raw.size() && text.size() < MaxErrorChars; ++at) {
        const char c = raw[at];
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        char shown = c;
        // Tags are recognized before entities are decoded, so "&lt;b&gt;" comes out as "<b>" and
        // is not dropped. For "&lt;", `at` moves on by 3 and the loop's own step adds the fourth.
        if (c == '&') {
            for (const auto& [entity, character] : Entities) {
                if (raw.sliced(at).startsWith(entity)) {
                    shown = character;
                    at += entity.size() - 1;
                    break;
                }
            }
        }
        if (shown == ' ' || shown == '\t' || shown == '\r' || shown == '\n') {
            // A blank is only noted, and written when a visible character follows: " a <b>\n b"
            // gives "a b", with none at either end.
            blank = !text.isEmpty();
            continue;
        }
        if (blank)
            text += ' ';
        blank = false;
        text += shown;
    }
    if (text.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace cfgvault::RestorePage
