// Between the pieces of the platform layer only.
#pragma once

#include <cstdint>
#include <functional>

namespace pc::internal {

void ResetGraph();
void ResetConsole();
void ResetMouseDriver();
void ResetDos();

// For tests of the DOS layer (each undone by ResetDos):
// the folder cache on (the default) or off, every lookup then a fresh listing;
void SetFolderCache(bool on);
// the cache's clock moved ahead, so a folder changed just now counts as
// settled when it is read;
void SetFolderCacheClockOffset(std::int64_t nanoseconds);
// a call made by every file operation between resolving its names and using them.
void SetResolvedHook(std::function<void()> hook);
// How many files (not folders) the layer has synced at their close since the reset.
std::uint64_t FileSyncs();
// How many times the layer has synced a folder for the new names in it since the reset.
std::uint64_t FolderSyncs();

}  // namespace pc::internal
