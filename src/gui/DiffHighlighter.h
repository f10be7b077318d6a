#pragma once

#include <QSyntaxHighlighter>

namespace cfgvault {

// Colours a unified diff as git does on a terminal: added lines green, removed
// lines red, hunk headers blue; context lines stay as they are.
class DiffHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit DiffHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace cfgvault
