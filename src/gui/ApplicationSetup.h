#pragma once

namespace cfgvault {

// Sets up the window program's application object: names and version, the
// user's locale for dates, and that only the exit question ends the program.
// No display name is set: Qt would append it to every other window's title
// ("Confirm — cfgvault"), and each window shows exactly its own caption.
void setUpApplication();

} // namespace cfgvault
