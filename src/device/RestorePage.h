#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cfgvault {

// What the appliances' backup pages say after a restore was posted. Each of
// them answers with the page itself: a note that the configuration was
// restored, or the page's list of input errors, which m0n0wall, pfSense and
// OPNsense all open with "The following input errors were detected".
namespace RestorePage {

// The first of the page's input errors as text: tags dropped, the entities
// PHP's htmlspecialchars() writes decoded, blanks run together, at most a few
// hundred characters. Nothing when the page lists none.
std::optional<QString> inputError(const QByteArray& page);

} // namespace RestorePage
} // namespace cfgvault
