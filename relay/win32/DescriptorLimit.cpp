#include "DescriptorLimit.h"

namespace dbtap {

void RaiseDescriptorLimit() {}

}  // namespace dbtap
