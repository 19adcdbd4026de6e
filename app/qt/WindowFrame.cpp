/*
 * Asks the X server, over the connection Qt already holds, which frame a window has been given,
 * and separates "not reported yet" from "none will come". ReportedFrame reads the window's own
 * property first; just when that is missing does it consult the root window to learn whether
 * waiting makes sense. Each request is followed at once by its reply, so a call blocks for at
 * least one round trip to the server.
 */
#include "app/qt/WindowFrame.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <QGuiApplication>
#include <QWindow>

namespace dbtap {
namespace {

// XCB hands out replies allocated with malloc, and the caller must release them with free, not
// delete.
struct TFreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
using TPropertyReply = std::unique_ptr<xcb_get_property_reply_t, TFreeReply>;

// The 0 asks the server to create a name it lacks, so XCB_ATOM_NONE comes back only when the
// request itself failed.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  const std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property of 32-bit values, when the window has it with `count` of them.
TPropertyReply Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                        xcb_atom_t type, std::uint32_t count) {
  TPropertyReply reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, count), nullptr));
  // A missing property replies with format 0, and one of another type with no value bytes; both
  // fail here. The length is in bytes: four values need 16.
  if (!reply || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) < static_cast<int>(count * 4))
    return nullptr;
  return reply;
}

// Whether the window manager says it reports frames: _NET_FRAME_EXTENTS among
// the atoms of the root window's _NET_SUPPORTED.
bool ReportsFrames(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supported,
                   xcb_atom_t frame_extents) {
  constexpr std::uint32_t kMostAtoms = 1024;
  const TPropertyReply reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, kMostAtoms),
      nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // Bytes to atoms: 12 bytes are 3 atoms. An empty list gives 0, and the search then finds
  // nothing.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, frame_extents) != atoms + count;
}

}  // namespace

std::optional<QMargins> ReportedFrame(const QWindow& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  // Without X11, as on Wayland, Qt's own margins are the answer.
  if (connection == nullptr) return window.frameMargins();
  static const xcb_atom_t kFrameExtents = Atom(connection, "_NET_FRAME_EXTENTS");
  static const xcb_atom_t kWindowManagerCheck = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  static const xcb_atom_t kSupported = Atom(connection, "_NET_SUPPORTED");

  if (const TPropertyReply frame = Property(connection, static_cast<xcb_window_t>(window.winId()),
                                            kFrameExtents, XCB_ATOM_CARDINAL, 4)) {
    const auto* sides = static_cast<const std::int32_t*>(xcb_get_property_value(frame.get()));
    // QMargins takes left, top, right, bottom, hence the swapped indices: a property of 1, 2, 30,
    // 4 becomes QMargins(1, 30, 2, 4).
    return QMargins(sides[0], sides[2], sides[1], sides[3]);  // left, right, top, bottom
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // No window manager, or one that never reports frames: none will come.
  if (!Property(connection, root, kWindowManagerCheck, XCB_ATOM_WINDOW, 1) ||
      !ReportsFrames(connection, root, kSupported, kFrameExtents))
    return QMargins();
  // The window manager lists the property but has not set it here, so the caller has to ask again
  // later.
  return std::nullopt;
}

}  // namespace dbtap
