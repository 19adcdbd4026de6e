#include "BrokenPipeSignal.h"

namespace dbtap {

void BlockBrokenPipeSignal() {}

}  // namespace dbtap
