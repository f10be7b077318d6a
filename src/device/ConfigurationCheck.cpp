#include "device/ConfigurationCheck.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace cfgvault {

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isHtml(QStringView name) {
    return name.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next
// bytes may finish: decoded now, they would read as U+FFFD.
qsizetype unfinishedSequence(QByteArrayView bytes) {
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Characters that XML cannot carry (C0 controls but for blanks, the
// non-characters U+FFFE and U+FFFF) read as U+FFFD, as bytes that are no UTF-8
// do: a stray one in a description does not make a whole device's
// configuration no backup, while the markup still decides. So does a byte
// order mark past the start, which the reader would drop where a piece of text
// begins and keep elsewhere.
QString carriedText(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFEFF || u == 0xFFFE ||
            u == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// Bytes as UTF-8 text. A byte order mark where a piece begins is kept, as
// anywhere else: whether it is there must not depend on the split.
QString utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

std::unique_ptr<QXmlStreamReader> newReader() {
    auto reader = std::make_unique<QXmlStreamReader>();
    reader->setNamespaceProcessing(false); // a prefix names the root as it stands
    return reader;
}

} // namespace

ConfigurationCheck::ConfigurationCheck() = default;
ConfigurationCheck::~ConfigurationCheck() = default;

void ConfigurationCheck::add(QByteArrayView bytes) {
    if (m_verdict != Verdict::Open)
        return;
    if (m_stage == Stage::Lead)
        bytes = takeLead(bytes);
    if (!bytes.isEmpty())
        feed(bytes);
}

bool ConfigurationCheck::finish() {
    if (m_verdict == Verdict::Open && m_stage != Stage::Lead && !m_pending.isEmpty()) {
        feedText(carriedText(utf8Text(m_pending))); // a sequence cut short is U+FFFD now
        m_pending.clear();
    }
    if (m_verdict == Verdict::Open) {
        if (m_stage == Stage::AfterRoot && m_ended)
            m_verdict = Verdict::Configuration;
        else if (m_stage == Stage::Lead || m_stage == Stage::Prolog)
            refuse(Verdict::NoConfiguration);
        else
            refuse(Verdict::CutOff);
    }
    return m_verdict == Verdict::Configuration;
}

// The reader would pass over a byte order mark and blanks by itself, but takes
// a declaration only at the very start: the lead is read here, up to the "<"
// that must follow it.
QByteArrayView ConfigurationCheck::takeLead(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const char c = bytes.front();
        if (!m_pastBom) {
            if (c == ByteOrderMark[m_bomBytes]) {
                m_pastBom = ++m_bomBytes == 3;
                bytes = bytes.sliced(1);
                continue;
            }
            if (m_bomBytes > 0) {
                refuse(Verdict::NoConfiguration);
                return {};
            }
            m_pastBom = true;
        }
        if (c == '<') {
            m_stage = Stage::Prolog;
            m_reader = newReader();
            return bytes;
        }
        if (!isBlank(c)) {
            refuse(Verdict::NoConfiguration);
            return {};
        }
        bytes = bytes.sliced(1);
    }
    return {};
}

// Handed text rather than bytes, the reader leaves aside the encoding a
// declaration names, which it may not know. A UTF-8 sequence split between two
// calls waits for its end, so that the text does not depend on the split.
void ConfigurationCheck::feed(QByteArrayView bytes) {
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending;
        joined.append(bytes);
        bytes = joined;
    }
    const qsizetype unfinished = unfinishedSequence(bytes);
    const QString text = carriedText(utf8Text(bytes.first(bytes.size() - unfinished)));
    m_pending = bytes.last(unfinished).toByteArray();
    feedText(text);
}

void ConfigurationCheck::feedText(const QString& text) {
    if (text.isEmpty())
        return;
    if (m_ended) {
        // The reader ends a document as soon as its root closed and the text it
        // has is used up, and takes no more after that. What follows the root
        // obeys the same rules after any root, so a new reader reads it after a
        // root of its own.
        m_reader = newReader();
        m_reader->addData(QStringLiteral("<r/>"));
        m_ended = false;
    }
    m_reader->addData(text);
    readTokens();
}

// Reads what the text so far holds; a token cut at its end waits for more.
void ConfigurationCheck::readTokens() {
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader->readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            if (m_reader->error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                refuse(m_stage == Stage::Prolog ? Verdict::NoConfiguration : Verdict::Malformed,
                       QStringLiteral("%1 (line %2)")
                           .arg(m_reader->errorString())
                           .arg(m_reader->lineNumber()));
            }
            return;
        case QXmlStreamReader::EndDocument:
            m_ended = true;
            return;
        case QXmlStreamReader::StartDocument:
            m_declared = m_declared || !m_reader->documentVersion().isEmpty();
            break;
        default:
            if (m_stage == Stage::Prolog) {
                if (!readPrologToken())
                    return;
            } else if (m_stage == Stage::Root) {
                if (token == QXmlStreamReader::StartElement)
                    ++m_depth;
                else if (token == QXmlStreamReader::EndElement && --m_depth == 0)
                    m_stage = Stage::AfterRoot;
            }
            break;
        }
    }
}

// Up to the root: without a declaration the root must come first; with one,
// comments, instructions and a document type may come before it.
bool ConfigurationCheck::readPrologToken() {
    const QXmlStreamReader::TokenType token = m_reader->tokenType();
    if (token == QXmlStreamReader::StartElement) {
        if (isHtml(m_reader->qualifiedName())) {
            refuse(Verdict::NoConfiguration);
            return false;
        }
        m_stage = Stage::Root;
        m_depth = 1;
        return true;
    }
    if (!m_declared || (token == QXmlStreamReader::DTD && isHtml(m_reader->dtdName()))) {
        refuse(Verdict::NoConfiguration);
        return false;
    }
    return true;
}

void ConfigurationCheck::refuse(Verdict verdict, const QString& detail) {
    m_verdict = verdict;
    m_reader.reset();
    m_pending.clear();
    switch (verdict) {
    case Verdict::NoConfiguration:
        m_failure =
            QStringLiteral("The answer is not a configuration (a login or error page, or empty).");
        break;
    case Verdict::CutOff:
        m_failure = QStringLiteral(
            "The answer ends before its configuration does: it was cut off on the way.");
        break;
    case Verdict::Malformed:
        m_failure = QStringLiteral("The answer is no well-formed configuration: ") + detail;
        break;
    case Verdict::Open:
    case Verdict::Configuration:
        break;
    }
}

} // namespace cfgvault
