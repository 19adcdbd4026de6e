#pragma once

class QWidget;

namespace dbtap {

// Makes SIGTERM, SIGINT and SIGHUP close `window` the way the user would:
// the window's close handling switches the relay off, every relayed
// connection ends, and the event loop returns. A second signal while closing
// is already under way is ignored. Call once, on the main thread.
void CloseOnSignal(QWidget& window);

}  // namespace dbtap
