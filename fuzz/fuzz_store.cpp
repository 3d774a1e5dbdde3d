// Fuzz target: the button store over damaged files. The input's first 12
// bytes say which of kvy20.dat, kvy20.cfg and kvytemp.$$$ exist, how long
// they are, which are read-only, which file operation fails with which DOS
// error, and what the edit is; the bytes after them are the files' content
// (repeated to the lengths asked for). They are written into a private
// folder that is drive C:, and the real store runs over the real DOS layer:
// OpenStore, an edit of one entry, SavePage, a new page number, SaveConfig,
// and a second start. An exit through the I/O check throws.
//
// Properties: the page number is 0-29 and every length within its field
// after a load; the loaded page is what the files hold (a record cut short
// reads as empty entries); a saved data file is exactly 157,500 bytes and
// holds the edited page and every other record unchanged; the temporary file
// is gone; the saved page number reads back; a run-time error comes only
// with a DOS error number and its report, and only when a file was damaged,
// read-only or failed; and after any failure the data file the next start
// would read holds the old or the new buttons.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using kvyfuzz::Check;
using kvyfuzz::Violation;

constexpr std::size_t kHeader = 12;
constexpr std::size_t kEntry = sizeof(kvy::ButtonEntry);
constexpr std::size_t kRecord = sizeof(kvy::PageRecord);
constexpr std::size_t kData = kRecord * kvy::kPageCount;
constexpr std::size_t kMaxLength = 200000;

constexpr std::array<pc::DosError, 6> kFaults = {
    pc::DosError::kAccessDenied,   pc::DosError::kWriteFault,     pc::DosError::kReadFault,
    pc::DosError::kDiskWriteFault, pc::DosError::kGeneralFailure, pc::DosError::kFileNotFound};

kvyfuzz::Sandbox& Box() {
  static kvyfuzz::Sandbox box;
  return box;
}

struct Plan {
  bool data = false, config = false, temp = false;
  bool data_ro = false, config_ro = false, temp_ro = false;
  std::size_t data_length = 0, temp_length = 0, config_length = 0;
  int fail_at = 0;  // 0: no failure
  pc::DosError fail_error = pc::DosError::kOk;
  int entry = 0;
  int edit = 0;
  int new_page = 0;
};

Plan ReadPlan(const std::uint8_t* h) {
  Plan p;
  p.data = h[0] & 1;
  p.config = h[0] & 2;
  p.temp = h[0] & 4;
  p.data_ro = h[0] & 8;
  p.config_ro = h[0] & 16;
  p.temp_ro = h[0] & 32;
  p.data_length = (h[1] | h[2] << 8 | h[3] << 16) % (kMaxLength + 1);
  p.temp_length = (h[4] | h[5] << 8 | h[6] << 16) % (kMaxLength + 1);
  // Mostly full-size files, which are the common case and reach SavePage.
  if (h[0] & 64) p.data_length = kData;
  if (h[0] & 128) p.temp_length = kData;
  p.config_length = h[7] % 9;
  // Half the inputs fail one of the about 80 file operations of a run.
  p.fail_at = h[8] < 128 ? 0 : (h[8] - 128) % 90 + 1;
  p.fail_error = kFaults[h[9] % kFaults.size()];
  p.entry = h[10] % 21;
  p.edit = h[10] / 21 % 3;
  p.new_page = h[11] % kvy::kPageCount;
  return p;
}

std::string Cycled(std::string_view content, std::size_t length, std::size_t start) {
  std::string out(length, '\0');
  if (content.empty()) return out;
  for (std::size_t i = 0; i < length; ++i) out[i] = content[(start + i) % content.size()];
  return out;
}

// The 30 records as the store reads them from a file of these bytes: what is
// missing, from the entry that was cut short on, is empty.
std::string AsRead(const std::string& file) {
  std::string out(kData, '\0');
  for (std::size_t e = 0; e < kData / kEntry; ++e) {
    if ((e + 1) * kEntry <= file.size()) std::memcpy(&out[e * kEntry], &file[e * kEntry], kEntry);
  }
  return out;
}

// What the next start would read: the data file, or a complete temporary
// file that a save left behind without its rename, or nothing (empty pages).
std::string StoreOnDisk(const fs::path& drive) {
  std::error_code ec;
  if (fs::exists(drive / "kvy20.dat", ec))
    return AsRead(kvyfuzz::ReadHostFile(drive / "kvy20.dat"));
  if (fs::file_size(drive / "kvytemp.$$$", ec) == kData && !ec) {
    return AsRead(kvyfuzz::ReadHostFile(drive / "kvytemp.$$$"));
  }
  return std::string(kData, '\0');
}

kvy::PageRecord Clamped(const std::string& store, int page) {
  kvy::PageRecord r;
  std::memcpy(static_cast<void*>(&r), store.data() + static_cast<std::size_t>(page) * kRecord,
              kRecord);
  for (kvy::ButtonEntry& e : r.Entries) {
    e.Name.length = static_cast<std::uint8_t>(e.Name.Size());
    e.Directory.length = static_cast<std::uint8_t>(e.Directory.Size());
    e.FileName.length = static_cast<std::uint8_t>(e.FileName.Size());
    e.Parameters.length = static_cast<std::uint8_t>(e.Parameters.Size());
  }
  return r;
}

std::string Bytes(const kvy::PageRecord& r) {
  return {reinterpret_cast<const char*>(&r), sizeof r};
}

void CheckLengths(const kvy::PageRecord& r) {
  for (const kvy::ButtonEntry& e : r.Entries) {
    Check(e.Name.length <= 40 && e.Directory.length <= 67 && e.FileName.length <= 12 &&
              e.Parameters.length <= 127,
          "a length byte beyond its field after a load");
  }
}

void Edit(const Plan& plan, std::string_view content) {
  kvy::ButtonEntry& e = kvy::PageBuffer.Entries[plan.entry];
  const std::string text(content.substr(0, 200));
  switch (plan.edit) {
    case 0:
      if (plan.entry < kvy::kPageButtons) kvy::ClearEntry(plan.entry);
      break;
    case 1:
      e.Name.Assign(text);
      e.Directory.Assign("C:\\" + text);
      e.FileName.Assign(text.substr(0, 12));
      e.Parameters.Assign(text);
      break;
    default:
      e.Name.Assign("EDITED");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeader] = {};
  std::memcpy(header, data, std::min(size, kHeader));
  const Plan plan = ReadPlan(header);
  const std::string_view content =
      size > kHeader
          ? std::string_view(reinterpret_cast<const char*>(data) + kHeader, size - kHeader)
          : std::string_view{};

  kvyfuzz::Sandbox& box = Box();
  const fs::path& drive = box.drive();
  box.ClearDrive();
  const std::string config_bytes = Cycled(content, plan.config_length, 7);
  if (plan.data)
    kvyfuzz::WriteHostFile(drive / "kvy20.dat", Cycled(content, plan.data_length, 0),
                           plan.data_ro ? 0444 : 0644);
  if (plan.config)
    kvyfuzz::WriteHostFile(drive / "kvy20.cfg", config_bytes, plan.config_ro ? 0444 : 0644);
  if (plan.temp)
    kvyfuzz::WriteHostFile(drive / "kvytemp.$$$", Cycled(content, plan.temp_length, 3),
                           plan.temp_ro ? 0444 : 0644);

  // What the start must find.
  const std::string old_store = StoreOnDisk(drive);
  int old_page = 0;
  if (plan.config && plan.config_length >= 4) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(config_bytes.data());
    const auto value = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                                 static_cast<std::uint32_t>(b[3]) << 24);
    old_page = value >= 0 && value < kvy::kPageCount ? value : 0;
  }
  // Damage or a read-only file may stop the program with a run-time error.
  const bool may_fail = (plan.config && plan.config_length < 4) || (plan.data && plan.data_ro) ||
                        (plan.config && plan.config_ro) || (plan.temp && plan.temp_ro) ||
                        (!plan.data && plan.temp && plan.temp_length == kData && plan.temp_ro) ||
                        plan.fail_at > 0;

  kvyfuzz::KeptConsole* console = &kvyfuzz::FreshMachine(drive);
  kvy::ResetStore();
  if (plan.fail_at > 0) pc::FailFileOperation(plan.fail_at, plan.fail_error);
  std::string new_store = old_store;
  int page = old_page;
  try {
    kvy::OpenStore();
    Check(kvy::CurrentPage >= 0 && kvy::CurrentPage < kvy::kPageCount,
          "page number out of range after a start");
    Check(kvy::CurrentPage == old_page, "the start shows another page than the file holds");
    CheckLengths(kvy::PageBuffer);
    Check(Bytes(kvy::PageBuffer) == Bytes(Clamped(old_store, old_page)),
          "the loaded page is not what the files hold");

    Edit(plan, content);
    new_store.replace(static_cast<std::size_t>(page) * kRecord, kRecord, Bytes(kvy::PageBuffer));
    kvy::SavePage();
    const std::string saved = kvyfuzz::ReadHostFile(drive / "kvy20.dat");
    Check(saved.size() == kData, "a saved data file is not 157,500 bytes",
          std::to_string(saved.size()));
    Check(saved == new_store, "the saved data file is not the edited store");
    Check(!fs::exists(drive / "kvytemp.$$$"), "the temporary file is left after a save");

    kvy::CurrentPage = plan.new_page;
    page = plan.new_page;
    kvy::SaveConfig();
    const std::string cfg = kvyfuzz::ReadHostFile(drive / "kvy20.cfg");
    Check(cfg.size() == 4 && static_cast<std::uint8_t>(cfg[0]) == plan.new_page &&
              cfg.substr(1) == std::string(3, '\0'),
          "the saved page number is not four little-endian bytes");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(drive)) ++files;
    Check(files == 2, "after the saves the folder holds other files than kvy20.dat and kvy20.cfg");

    // The next start.
    console = &kvyfuzz::FreshMachine(drive);
    kvy::ResetStore();
    kvy::OpenStore();
    Check(kvy::CurrentPage == plan.new_page, "the saved page number did not come back");
    Check(Bytes(kvy::PageBuffer) == Bytes(Clamped(new_store, plan.new_page)),
          "the saved buttons did not come back");
  } catch (const pc::ProgramExit& exit) {
    kvyfuzz::CheckRuntimeError(exit.code, console->output);
    if (!may_fail)
      Violation("a run-time error without a damaged, read-only or failing file", console->output);
    // Whatever stopped the program, the next start reads the old store or
    // the edited one, never a mixture or a loss.
    const std::string after = StoreOnDisk(drive);
    if (after != old_store && after != new_store)
      Violation("after a failure the store is neither the old nor the new one");
  }
  pc::FailFileOperation(0, pc::DosError::kOk);
  return 0;
}
