#include "shell/interpreter.h"

namespace kvydos {
int Placeholder() { return 0; }
}  // namespace kvydos
