// The button store over the DOS byte files: kvy20.dat, kvy20.cfg and the
// temporary kvytemp.$$$. Every file operation is checked by the DOS layer; a
// failure ends the program there with the run-time error report.
#include "store/store.h"

#include <cassert>
#include <cstddef>
#include <optional>

#include "platform/dos.h"

namespace kvy {

PageRecord PageBuffer{};
std::int32_t CurrentPage = 0;

namespace {

constexpr std::size_t kEntrySize = sizeof(ButtonEntry);
constexpr std::size_t kEntriesPerRecord = sizeof(PageRecord::Entries) / kEntrySize;

// The second record buffer a save copies through, and the empty record a new
// data file is made of; static, as all of the store's state.
PageRecord CopyBuffer{};
const PageRecord kEmptyRecord{};

bool ValidPage(std::int32_t page) {
  return page >= 0 && page < kPageCount;
}

template <std::size_t N>
void ClampLength(pc::CountedString<N>& field) {
  field.length = static_cast<std::uint8_t>(field.Size());
}

// Length bytes above a field's capacity become the capacity, so nothing that
// later reads the page can reach past a field.
void ClampLengths(PageRecord& record) {
  for (ButtonEntry& e : record.Entries) {
    ClampLength(e.Name);
    ClampLength(e.Directory);
    ClampLength(e.FileName);
    ClampLength(e.Parameters);
  }
}

// Reads the next record; where the file ends early, the entry that was cut
// short and all entries behind it are empty (all bytes zero), never bytes
// left from an earlier read.
void ReadRecord(pc::FileRec& file, PageRecord& record) {
  std::size_t done = 0;
  pc::ReadBlockCount(file, &record, sizeof record, done);
  for (std::size_t i = done / kEntrySize; i < kEntriesPerRecord; ++i) {
    record.Entries[i] = ButtonEntry{};
  }
}

constexpr std::uint32_t kConfigSize = 4;
using ConfigBytes = std::uint8_t[kConfigSize];

std::int32_t DecodeLittleEndian(const ConfigBytes& bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(value);
}

void EncodeLittleEndian(std::int32_t number, ConfigBytes& bytes) {
  const auto value = static_cast<std::uint32_t>(number);
  for (std::uint32_t i = 0; i < kConfigSize; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool FileExists(std::string_view name, pc::SearchRec& rec) {
  return pc::FindFirst(name, pc::attr::kArchive, rec) == pc::DosError::kOk;
}

// The number kvy20.cfg held when the start read it (before any correction),
// when it found the file.
std::optional<std::int32_t> ConfigRead;

// True when file `name` is there, after putting back one that a save had
// finished in `temp` (complete: `size` bytes) but not yet renamed: a save
// stopped between the removal of the old file and the rename of the new one.
bool FindOrRecover(std::string_view name, std::string_view temp, std::uint32_t size) {
  pc::SearchRec rec;
  if (FileExists(name, rec)) return true;
  if (FileExists(temp, rec) && rec.size == size) {
    pc::RenameFile(temp, name);
    return true;
  }
  return false;
}

// The number in kvy20.cfg, which must be there.
std::int32_t ReadConfigNumber() {
  pc::FileRec file;
  ConfigBytes bytes = {};
  pc::OpenFile(file, ConfigFileName);
  pc::ReadBlock(file, bytes, sizeof bytes);
  pc::CloseFile(file);
  return DecodeLittleEndian(bytes);
}

void ReadConfig() {
  if (!FindOrRecover(ConfigFileName, kConfigTempFileName, kConfigSize)) {
    CurrentPage = 0;
    return;
  }
  ConfigRead = ReadConfigNumber();
  CurrentPage = *ConfigRead;
  // A number no page has would make every save rewrite the file unchanged
  // while the screen shows the edit; such a file starts at the first page.
  if (!ValidPage(CurrentPage)) CurrentPage = 0;
}

// Whether kvy20.cfg already holds `number`, so that saving it could change
// nothing on disk: the number the start read, still in a 4-byte file the
// user may write (a save of a read-only one fails, and still does), with no
// temporary file of an unfinished save beside it (a save puts that one
// away). A number that changed is saved without looking at the file.
bool ConfigHolds(std::int32_t number) {
  if (ConfigRead != number) return false;
  pc::SearchRec rec;
  if (!FileExists(ConfigFileName, rec) || rec.size != kConfigSize ||
      (rec.attr & pc::attr::kReadOnly) != 0 || FileExists(kConfigTempFileName, rec)) {
    return false;
  }
  return ReadConfigNumber() == number;
}

void CreateDataFile() {
  PageBuffer = PageRecord{};
  pc::FileRec file;
  pc::CreateFile(file, DataFileName);
  for (int page = 0; page < kPageCount; ++page) {
    pc::WriteBlock(file, &kEmptyRecord, sizeof kEmptyRecord);
  }
  pc::CloseFile(file);
}

}  // namespace

void OpenStore() {
  ReadConfig();
  if (FindOrRecover(DataFileName, TempFileName, static_cast<std::uint32_t>(kDataFileSize))) {
    LoadPage();
  } else {
    CreateDataFile();
  }
}

void LoadPage() {
  assert(ValidPage(CurrentPage));
  pc::FileRec file;
  pc::OpenFile(file, DataFileName);
  pc::SeekFile(file, CurrentPage * kRecordSize);
  ReadRecord(file, PageBuffer);
  pc::CloseFile(file);
  ClampLengths(PageBuffer);
}

void SavePage() {
  assert(ValidPage(CurrentPage));
  pc::FileRec temp;
  pc::FileRec data;
  pc::CreateFile(temp, TempFileName);
  pc::OpenFile(data, DataFileName);
  for (std::int32_t page = 0; page < kPageCount; ++page) {
    // A data file cut short still gives all 30 records: what is missing is
    // written as empty entries, so the edit in PageBuffer always lands.
    ReadRecord(data, CopyBuffer);
    const PageRecord& record = page == CurrentPage ? PageBuffer : CopyBuffer;
    pc::WriteBlock(temp, &record, sizeof record);
  }
  pc::CloseFile(data);
  pc::CloseFile(temp);
  pc::EraseFile(DataFileName);
  pc::RenameFile(TempFileName, DataFileName);
}

void SaveConfig() {
  // A save would write the same four bytes again: the file stays as it is,
  // and the exit costs no syncs.
  if (ConfigHolds(CurrentPage)) return;
  ConfigBytes bytes = {};
  EncodeLittleEndian(CurrentPage, bytes);
  // Never rewritten in place: the new number is complete on disk before the
  // old file goes, as in SavePage.
  pc::FileRec file;
  pc::CreateFile(file, kConfigTempFileName);
  pc::WriteBlock(file, bytes, sizeof bytes);
  pc::CloseFile(file);
  pc::SearchRec rec;
  if (FileExists(ConfigFileName, rec)) pc::EraseFile(ConfigFileName);
  pc::RenameFile(kConfigTempFileName, ConfigFileName);
}

void ClearEntry(int index) {
  assert(index >= 0 && index < kPageButtons);
  if (index < 0 || index > kHeadingEntry) return;
  ButtonEntry& e = PageBuffer.Entries[index];
  e.Name.length = 0;
  e.Directory.length = 0;
  e.FileName.length = 0;
  e.Parameters.length = 0;
}

void ResetStore() {
  PageBuffer = PageRecord{};
  CopyBuffer = PageRecord{};
  CurrentPage = 0;
  ConfigRead.reset();
}

}  // namespace kvy
