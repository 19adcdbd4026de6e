#pragma once

#include <optional>

#include <QMargins>

class QWindow;

namespace dbtap {

// The frame the window manager has put around `window`, as it reports it;
// none while it has reported nothing yet. On X that is _NET_FRAME_EXTENTS,
// which a window manager sets when it frames the window, a busy machine
// perhaps seconds after the window was shown; with no window manager running,
// or one that does not list that property among those it supports, no frame
// comes, and the frame is known to be none. Elsewhere the platform knows the
// frame from the start.
std::optional<QMargins> ReportedFrame(const QWindow& window);

}  // namespace dbtap
