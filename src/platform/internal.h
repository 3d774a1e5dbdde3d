// Between the pieces of the platform layer only.
#pragma once

namespace pc::internal {

void ResetGraph();
void ResetConsole();
void ResetMouseDriver();
void ResetDos();

}  // namespace pc::internal
