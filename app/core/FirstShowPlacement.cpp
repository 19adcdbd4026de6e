#include "FirstShowPlacement.h"

#include <algorithm>

namespace dbtap {

TWindowPosition FirstShowPosition(int desktopWidth, int desktopHeight, int windowWidth,
                                  int windowHeight) {
  return {std::max(0, (desktopWidth - windowWidth) / 2),
          std::max(0, (desktopHeight - windowHeight) / 2)};
}

}  // namespace dbtap
