/*
 * Colours the lines of a diff document, block by block, as Qt asks for each changed line. Each
 * line is judged by its first characters alone, so no state passes between blocks.
 */
#include "gui/DiffHighlighter.h"

#include <QColor>
#include <QTextCharFormat>

namespace cfgvault {

namespace {

QTextCharFormat lineFormat(const QColor& text, const QColor& background) {
    QTextCharFormat format;
    format.setForeground(text);
    format.setBackground(background);
    return format;
}

} // namespace

DiffHighlighter::DiffHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void DiffHighlighter::highlightBlock(const QString& text) {
    // Dark text on pale backgrounds reads in light and dark themes alike.
    static const QTextCharFormat added =
        lineFormat(QColor(0x11, 0x63, 0x29), QColor(0xe6, 0xff, 0xec));
    static const QTextCharFormat removed =
        lineFormat(QColor(0x82, 0x07, 0x1e), QColor(0xff, 0xeb, 0xe9));
    static const QTextCharFormat hunk =
        lineFormat(QColor(0x05, 0x50, 0xae), QColor(0xdd, 0xf4, 0xff));
    // Lines that match no branch keep the view's own colours. A file header such as "+++ b/x"
    // would count as added; HistoryWindow cuts the text before the first hunk.
    if (text.startsWith(QLatin1String("@@")))
        setFormat(0, int(text.size()), hunk);
    else if (text.startsWith(QLatin1Char('+')))
        setFormat(0, int(text.size()), added);
    else if (text.startsWith(QLatin1Char('-')))
        setFormat(0, int(text.size()), removed);
}

} // namespace cfgvault
