// How each of the four lists of a run reaches the disk, planned one after
// another: what its line names, the inputs no list may replace, and whether the
// list is written to a new file that replaces its name once every list is
// complete, or in place (a FIFO, a device, a file with several names, ...). The
// run carries the plan out (app/list_files.h); the dry check (--check) prints
// it. Both take it from here, so that the check predicts the run.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_file.h"
#include "lists/list_kind.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "userbase/run_error.h"
#include "userbase/user_files.h"

namespace callerscope {

ReportFile ReportFileOf(ListKind kind);
std::optional<ListKind> ListKindOf(ReportFile file);  // none for clsc.cfg and the user files
const std::string& ListPath(const Settings& settings, ListKind kind);
std::string_view ListName(ListKind kind);  // "AllCards" ...
int ConfigLineOf(ListKind kind);           // 6 ... 9

// A file the run reads, which no list may replace: the user files and the
// clsc.cfg in use. A live board may rename a new file over one while the run
// reads, so an input is known by its open file and by its entries: the entry its
// path names and each entry its links lead to.
struct RunInput {
  std::string_view name;                // as the refusal names it: "USERS.BBS", ...
  FileIdentity file;                    // the file the run has open
  std::vector<DirectoryEntry> entries;  // Resolution::entries
};

// The clsc.cfg in use as an input: the file the run has open, and the entries
// its search found.
RunInput ConfigInput(const ReadableFile& config_file, const ConfigSearch& search);

// USERS.BBS and then USERSPB.BBS, as the run has them open, added to `inputs`.
void AddUserFileInputs(const UserFiles& user_files, std::vector<RunInput>* inputs);

// Error 5, saying which input it is, when `file` is an input's open file or one of
// `entries` is one of an input's entries, whatever file it holds now. Entries are
// compared byte for byte: the path rules have chosen between names that differ
// only in case.
HostStatus RefusalOf(std::span<const RunInput> inputs, const std::optional<FileIdentity>& file,
                     std::span<const DirectoryEntry> entries = {});

// The standard output's file, when it is a file that a list could overwrite or
// share (a pipe or a stand-in for a closed stream is none).
std::optional<FileIdentity> StandardOutputFile(const Host& host);

// The guard, before any list is made: the first list line, in their order, whose
// entries or file are an input's, or that names the standard output while that is
// an input. A line whose lookup fails is passed over: its failure is its own, in
// its turn. A lookup that the user's break ended throws UserBreak.
std::optional<RunError> RefuseListsOverInputs(const Host& host, const Settings& settings,
                                              std::span<const RunInput> inputs);

// What becomes of one list.
struct ListStep {
  enum class Action {
    kStandardOutput,  // an empty line
    kShare,           // the output of an earlier list, or the standard output's file
    kCreate,          // a new file that takes a name not there yet
    kReplace,         // a new file that replaces the file (or the link) there
    kInPlace,         // the file there, emptied and written
    kFail,            // the run ends here with `failure`
  };
  // Why a list is written in place.
  enum class InPlace {
    kNone,
    kFifo,
    kDevice,                // a terminal or another device
    kHardLinks,             // a file with more than one name, all of which keep it
    kStickyDirectory,       // another user's file where a rename may not replace it
    kMountPoint,            // a file mounted over the name
    kDirectoryNotWritable,  // its directory refuses a new file
  };
  ListKind kind = ListKind::kAllCards;
  Action action = Action::kFail;
  InPlace in_place = InPlace::kNone;
  std::string host_path;                  // the line's path as resolved, for messages
  std::string final_path;                 // where the file is, through its links
  std::optional<FileIdentity> directory;  // that holds the final entry
  std::string name;                       // the final entry's name there
  std::optional<FileIdentity> file;       // the file or link there; none: a new name
  EntryKind entry = EntryKind::kMissing;  // what the final entry is
  bool through_link = false;              // the final entry is where a symbolic link led
  uint64_t links = 0;                     // the file's names
  std::optional<ListKind> shared_with;    // kShare: the earlier list; none: the standard output
  // kReplace of a symbolic link the rules do not follow: its owner.
  std::optional<uint32_t> replaced_link_owner;
  HostStatus failure;  // kFail

  // What the run writes the list to (none in a dry plan and for kShare and
  // kStandardOutput): the file itself in place, or the new file, which
  // `new_file` then also points to.
  std::unique_ptr<WritableFile> output;
  NewFile* new_file = nullptr;
};

// Plans the list `kind`, after the lists `earlier` in their order. The run plans
// each list in its turn and it is made at once: its file opened (never emptied
// here) and compared by its descriptor with the inputs and the earlier lists, and
// its new file made. The check (`dry`) opens and makes nothing: it tests, without
// writing, what the run would learn from the opens (a directory, permissions, a
// read-only file system).
ListStep PlanList(const Host& host, const Settings& settings, ListKind kind,
                  std::span<const RunInput> inputs, std::span<const ListStep> earlier, bool dry);

}  // namespace callerscope
