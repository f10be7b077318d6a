#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QXmlStreamReader;

namespace cfgvault {

// Whether a device's answer is a whole configuration, told from its bytes as
// they arrive, so an answer need never be held in one piece to be judged.
//
// A configuration is, after an optional UTF-8 byte order mark and blanks, one
// well-formed XML document to its very end: it opens with its declaration or
// its root element (comments, instructions and a document type may come
// between the two only after a declaration), its root is no html element in
// any case and its document type is not named html, and its root element
// closes, with only comments, instructions and blanks after it. An answer cut
// off anywhere before that end is none, nor is a login or error page, plain
// text or an empty body. The bytes are read as UTF-8 whatever encoding a
// declaration names: the markup that decides is ASCII, and a byte that is no
// UTF-8 reads as U+FFFD, which text and comments take and a name does not; so
// does a character that XML cannot carry, such as a control character.
class ConfigurationCheck {
public:
    ConfigurationCheck();
    ~ConfigurationCheck();
    ConfigurationCheck(const ConfigurationCheck&) = delete;
    ConfigurationCheck& operator=(const ConfigurationCheck&) = delete;

    // The next bytes of the answer, split anywhere.
    void add(QByteArrayView bytes);

    // Ends the answer: true when all its bytes make a configuration. Call once.
    bool finish();

    // Why the answer is no configuration, once finish() said so; empty before
    // and for a configuration.
    const QString& failure() const { return m_failure; }

private:
    enum class Stage {
        Lead,     // before the first "<": a byte order mark and blanks
        Prolog,   // the declaration, comments, document type: up to the root
        Root,     // inside the root element
        AfterRoot // the root closed; what follows may only be comments, instructions, blanks
    };
    enum class Verdict { Open, Configuration, NoConfiguration, CutOff, Malformed };

    QByteArrayView takeLead(QByteArrayView bytes);
    void feed(QByteArrayView bytes);
    void feedText(const QString& text);
    void readTokens();
    bool readPrologToken();
    void refuse(Verdict verdict, const QString& detail = {});

    Stage m_stage = Stage::Lead;
    Verdict m_verdict = Verdict::Open;
    int m_bomBytes = 0;     // bytes of a byte order mark seen at the very start
    bool m_pastBom = false; // the first byte decided whether one is there
    bool m_declared = false;
    bool m_ended = false; // the reader took all it was given and the document ended
    int m_depth = 0;      // open elements
    QByteArray m_pending; // the start of a UTF-8 sequence the next bytes finish
    std::unique_ptr<QXmlStreamReader> m_reader;
    QString m_failure;
};

} // namespace cfgvault
