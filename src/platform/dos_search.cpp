// Directory searches: FindFirst and FindNext over a folder's DOS view. A
// pattern with wildcards walks the view in host-name order; a literal name
// is one lookup. Attributes are read as the entries are handed out, through
// the folder's descriptor, so a search never looks outside its drive.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"

namespace pc {

using namespace dosimpl;  // NOLINT(google-build-using-namespace): the layer's own internals

struct SearchState {
  unsigned generation = 0;
  Spot folder;
  fs::path root;
  bool read_only_fs = false;
  std::uint8_t mask = 0;
  dosnames::Fields fields{};
  std::vector<std::pair<std::string, std::string>> first;  // host, DOS: dots or the one literal
  std::shared_ptr<const FolderView> view;                  // then these, where they match
  std::size_t next = 0;
  // A folder read whose view is made only when a second entry is asked for:
  // its first entry in host order was handed out already.
  std::optional<FolderRead> unsorted;
};

namespace {

// The DOS name a pattern without wildcards can match, when it has one.
std::optional<std::string> LiteralName(const dosnames::Fields& fields) {
  if (std::find(fields.begin(), fields.end(), '?') != fields.end()) return std::nullopt;
  const std::string_view all(fields.data(), fields.size());
  std::string_view base = all.substr(0, 8);
  std::string_view ext = all.substr(8, 3);
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  ext = ext.find_last_not_of(' ') == std::string_view::npos
            ? std::string_view{}
            : ext.substr(0, ext.find_last_not_of(' ') + 1);
  if (base.empty() || base.find(' ') != std::string_view::npos ||
      ext.find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string name(base);
  if (!ext.empty()) name.append(".").append(ext);
  if (dosnames::FitToDosFields(name) != name) return std::nullopt;
  return name;
}

// Fills the record with entry `host` when the mask admits it.
bool Admit(const SearchState& s, const std::string& host, const std::string& dos, SearchRec& rec) {
  std::uint8_t a = attr::kDirectory;
  std::uint32_t size = 0;
  if (host != "." && host != "..") {
    const auto st = StatInside(s.root, s.folder, host);
    if (!st) return false;
    const bool folder = S_ISDIR(st->st_mode);
    const bool writable =
        !s.read_only_fs && dosrules::UserMayWrite(st->st_mode, st->st_uid, st->st_gid, g_dos.user);
    a = dosrules::EntryAttributes(folder, writable, host);
    if (!folder) size = static_cast<std::uint32_t>(std::min<off_t>(st->st_size, 0xFFFFFFFF));
  }
  if (!dosrules::MaskAdmits(a, s.mask)) return false;
  rec.attr = a;
  rec.name.Assign(dos);
  rec.size = size;
  return true;
}

// Hands out the next candidate the mask admits; kNoMoreFiles at the end.
DosError NextMatch(SearchState& s, SearchRec& rec) {
  if (s.unsorted) {
    s.view = CompleteView(std::move(*s.unsorted));
    s.unsorted.reset();
    s.next = s.first.size() + 1;  // past the entry already handed out
  }
  for (;;) {
    const std::string* host = nullptr;
    const std::string* dos = nullptr;
    if (s.next < s.first.size()) {
      host = &s.first[s.next].first;
      dos = &s.first[s.next].second;
      ++s.next;
    } else if (s.view && s.next - s.first.size() < s.view->host().size()) {
      const std::size_t i = s.next++ - s.first.size();
      if (!dosnames::FieldsMatch(s.fields, dosnames::EntryFields(s.view->dos()[i]))) continue;
      host = &s.view->host()[i];
      dos = &s.view->dos()[i];
    } else {
      return DosError::kNoMoreFiles;
    }
    if (Admit(s, *host, *dos, rec)) return DosError::kOk;
  }
}

// The first entry of a folder read, handed out before the folder's view is
// made: the entry first in host order, when it is a valid 8.3 name (no name
// before it can have taken its upper-case spelling) that the search admits.
// A drive probe that asks only for a first entry then costs one listing.
bool FirstBeforeView(SearchState& s, FolderRead& read, SearchRec& rec) {
  if (!s.first.empty() || read.host.empty()) return false;
  const auto first = std::min_element(read.host.begin(), read.host.end());
  if (!dosnames::IsValid83(*first)) return false;
  const std::string dos = UpperAscii(*first);
  if (!dosnames::FieldsMatch(s.fields, dosnames::EntryFields(dos))) return false;
  return Admit(s, *first, dos, rec);
}

}  // namespace

DosError FindFirst(std::string_view pattern, std::uint8_t mask, SearchRec& rec) {
  SettleBuffers();  // sizes as the files will have them
  rec.state.reset();
  pattern = pattern.substr(0, 79);
  // The folder is all up to the last separator; the rest is the name to match.
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  const std::string_view folder_part =
      cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
  const std::string_view name_part =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  Resolved r = Resolve(std::string(folder_part) + ".");
  const bool at_root = r.name.empty();
  auto folder = OpenResolvedFolder(r);
  if (!folder) return DosError::kPathNotFound;
  const auto fields = dosnames::SearchFields(name_part);
  if (!fields) return DosError::kFileNotFound;

  auto s = std::make_shared<SearchState>();
  s->generation = g_generation;
  s->root = r.root;
  s->mask = mask;
  s->fields = *fields;
  s->folder = std::move(*folder);
  const int folder_fd = s->folder.fd.get();
  s->read_only_fs = OnReadOnlyFileSystem(folder_fd);
  if (!at_root) {
    for (const char* dots : {".", ".."}) {
      if (dosnames::FieldsMatch(*fields, dosnames::EntryFields(dots)))
        s->first.emplace_back(dots, dots);
    }
  }
  if (const auto literal = LiteralName(*fields)) {
    std::string host;
    switch (LookUp(folder_fd, *literal, host)) {
      case Lookup::kFound:
        s->first.emplace_back(std::move(host), *literal);
        break;
      case Lookup::kMissing:
        break;
      case Lookup::kUnreadable:
        return DosError::kPathNotFound;
    }
  } else {
    struct stat st {};
    s->view = CachedViewOf(folder_fd, st);
    if (!s->view) {
      FolderRead read;
      if (!ReadFolder(folder_fd, st, read)) return DosError::kPathNotFound;
      if (FirstBeforeView(*s, read, rec)) {
        s->unsorted = std::move(read);
        rec.state = std::move(s);
        return DosError::kOk;
      }
      s->view = CompleteView(std::move(read));
    }
  }
  const DosError result = NextMatch(*s, rec);
  if (result != DosError::kOk) return DosError::kFileNotFound;
  rec.state = std::move(s);
  return DosError::kOk;
}

DosError FindNext(SearchRec& rec) {
  if (!rec.state || rec.state->generation != g_generation) return DosError::kNoMoreFiles;
  SettleBuffers();
  const DosError result = NextMatch(*rec.state, rec);
  if (result != DosError::kOk) rec.state.reset();
  return result;
}

}  // namespace pc
