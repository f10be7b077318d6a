/*
 * Keeps the table of device kinds and answers lookups by word or name from it. Each row ties a
 * kind's names to its login check and session factory. One mutex guards the table, and readers
 * work on copies taken under it, so a later add or remove does not disturb them. The first row is
 * the fallback for unknown words.
 */
#include "device/DeviceKinds.h"

#include "device/MonowallSession.h"
#include "device/OpnSenseSession.h"
#include "device/PfSenseSession.h"
#include "device/SuccessorPage.h"

#include <algorithm>
#include <mutex>

namespace cfgvault {

namespace {

template <typename Session> DeviceKind::Factory factoryOf() {
    return [](const DeviceSessionSetup& setup) { return std::make_unique<Session>(setup); };
}

// pfSense and OPNsense share the login form of their common ancestor; only
// what else the page says tells them apart.
DeviceKind::LoginCheck successorLogin(SuccessorPage::Login own) {
    return [own](const QByteArray& page) {
        const SuccessorPage::Login login = SuccessorPage::loginOf(page);
        // With `own` as PfSense, a PfSense page gives Yes, Either gives Perhaps, and an OpnSense
        // page gives No.
        if (login == own)
            return DeviceKind::Login::Yes;
        return login == SuccessorPage::Login::Either ? DeviceKind::Login::Perhaps
                                                     : DeviceKind::Login::No;
    };
}

struct Table {
    std::mutex mutex;
    // Order matters: the first row is what standard() returns. Its login check is empty, and
    // calling an empty std::function throws, so test it first.
    QList<DeviceKind> kinds{
        {QStringLiteral("m0n0wall"), QStringLiteral("m0n0wall"), {}, factoryOf<MonowallSession>()},
        {QStringLiteral("pfSense"), QStringLiteral("pfSense"),
         successorLogin(SuccessorPage::Login::PfSense), factoryOf<PfSenseSession>()},
        {QStringLiteral("OPNsense"), QStringLiteral("OPNsense"),
         successorLogin(SuccessorPage::Login::OpnSense), factoryOf<OpnSenseSession>()},
    };
};

Table& table() {
    static Table instance;
    return instance;
}

bool sameWord(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<DeviceKind> DeviceKinds::all() {
    std::lock_guard lock(table().mutex);
    return table().kinds;
}

DeviceKind DeviceKinds::standard() {
    std::lock_guard lock(table().mutex);
    return table().kinds.front();
}

// named() has released the mutex before standard() takes it; the mutex is not recursive, so
// holding it across both would deadlock.
DeviceKind DeviceKinds::of(const QString& stored) {
    return named(stored).value_or(standard());
}

std::optional<DeviceKind> DeviceKinds::named(const QString& text) {
    for (const DeviceKind& kind : all()) {
        if (sameWord(text, kind.word) || sameWord(text, kind.name))
            return kind;
    }
    return std::nullopt;
}

QStringList DeviceKinds::names() {
    QStringList names;
    for (const DeviceKind& kind : all())
        names << kind.name;
    return names;
}

QStringList DeviceKinds::optionWords() {
    QStringList words;
    for (const DeviceKind& kind : all())
        words << kind.optionWord();
    return words;
}

// Three items read "a, b or c", two "a or b"; one stands alone and none gives an empty string.
QString DeviceKinds::sentenceList(const QStringList& items) {
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           items.last();
}

void DeviceKinds::add(const DeviceKind& kind) {
    std::lock_guard lock(table().mutex);
    QList<DeviceKind>& kinds = table().kinds;
    const auto taken = std::find_if(kinds.begin(), kinds.end(), [&](const DeviceKind& row) {
        return sameWord(row.word, kind.word);
    });
    // A known word is replaced where it stands, so replacing the first row also changes the
    // standard kind.
    if (taken != kinds.end())
        *taken = kind;
    else
        kinds.append(kind);
}

void DeviceKinds::remove(const QString& word) {
    std::lock_guard lock(table().mutex);
    QList<DeviceKind>& kinds = table().kinds;
    // The first kind is every unnamed host's: it stays.
    kinds.erase(std::remove_if(kinds.begin() + 1, kinds.end(),
                               [&](const DeviceKind& row) { return sameWord(row.word, word); }),
                kinds.end());
}

} // namespace cfgvault
