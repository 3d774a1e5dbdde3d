// The command interpreter's core (placeholder).
#pragma once

namespace kvydos {
int Placeholder();
}  // namespace kvydos
