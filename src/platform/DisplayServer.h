#pragma once

namespace cfgvault {

// The display a window would be shown on, as the environment names it.
namespace DisplayServer {

// Whether a window can be shown: an X or Wayland display is named (DISPLAY,
// WAYLAND_DISPLAY), or the Qt platform chosen (QT_QPA_PLATFORM, or "-platform"
// among `argv`, a null pointer last) draws without one (offscreen, vnc, eglfs,
// linuxfb…). Without either, Qt would end the program with an abort.
bool windowCanShow(char** argv);

} // namespace DisplayServer
} // namespace cfgvault
