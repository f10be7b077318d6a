#include "model/HostFieldRules.h"

namespace cfgvault {

namespace {
bool hasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}
} // namespace

std::optional<QString> controlCharacterProblem(const QString& fieldLabel, const QString& text) {
    if (hasControlCharacter(text))
        return QStringLiteral("The field \"%1\" must not hold control characters.").arg(fieldLabel);
    return std::nullopt;
}

std::optional<QString> aliasProblem(const QString& alias) {
    if (alias.isEmpty())
        return QStringLiteral("The Alias must not be empty.");
    if (alias.contains(QLatin1Char('/')) || alias.contains(QLatin1Char('\\')))
        return QStringLiteral("The Alias \"%1\" must not hold \"/\" or \"\\\": it names a folder.")
            .arg(alias);
    if (alias == QLatin1String(".") || alias == QLatin1String(".."))
        return QStringLiteral("The Alias \"%1\" cannot name a folder.").arg(alias);
    if (hasControlCharacter(alias))
        return QStringLiteral("The Alias must not hold control characters.");
    return std::nullopt;
}

std::optional<HostProblem> hostProblem(const Host& host) {
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("IP Address / DNS Name"), host.host},
        {QStringLiteral("Device Name / Alias"), host.alias},
        {QStringLiteral("User Name"), host.user},
        {QStringLiteral("Password"), host.password},
    };
    for (const auto& [label, text] : fields) {
        if (text.isEmpty())
            return HostProblem{true,
                               QStringLiteral("The field \"%1\" must not be empty.").arg(label)};
    }
    for (const auto& [label, text] : fields) {
        if (std::optional<QString> problem = controlCharacterProblem(label, text))
            return HostProblem{false, *problem};
    }
    if (std::optional<QString> problem = aliasProblem(host.alias))
        return HostProblem{false, *problem};
    return std::nullopt;
}

} // namespace cfgvault
