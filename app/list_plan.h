// The four lists of a run, planned one after another: what each line names, the
// inputs no list may replace, and what becomes of each list. The run carries the
// plan out; the dry check (--check) prints it. Both take it from here, so that
// the check predicts the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/config_file.h"
#include "lists/list_kind.h"
#include "platform/host.h"
#include "userbase/run_error.h"

namespace callerscope {

ReportFile ReportFileOf(ListKind kind);
std::optional<ListKind> ListKindOf(ReportFile file);  // none for clsc.cfg and the user files
const std::string& ListPath(const Settings& settings, ListKind kind);
std::string_view ListName(ListKind kind);  // "AllCards" ...
int ConfigLineOf(ListKind kind);           // 6 ... 9

// A file the run reads, which no list may replace: the user files and the
// clsc.cfg in use. A live board may rename a new file over one while the run
// reads, so an input is known by its open file and by its directory entry.
struct RunInput {
  std::string_view name;                  // as the refusal names it: "USERS.BBS", ...
  FileIdentity file;                      // the file the run has open
  std::optional<FileIdentity> directory;  // the directory of its entry, when the host told
  std::string entry_name;                 // the entry's name there
};

// The input `name` open as `file`, found at `host_path`.
RunInput InputAt(const Host& host, std::string_view name, FileIdentity file,
                 std::string_view host_path);

// Where a list line points: the host path, the entry it names and the file there.
struct ListTarget {
  std::string host_path;  // as far as it resolved, on failure
  std::optional<FileIdentity> directory;
  std::string entry_name;
  std::optional<FileIdentity> file;  // none: no file there yet
};

// Resolves a list line and identifies its entry's directory and the file there,
// from handles opened neither for reading nor for writing. Fails with the error
// of the lookup that failed.
HostStatus LocateList(const Host& host, std::string_view path, ListTarget* target);

// Error 5, saying which input it is, when `file` is an input's open file or the
// entry of `target` (when given) is an input's entry, whatever file it holds now.
// An entry's name is matched ignoring case, as the path rules match names.
HostStatus RefusalOf(std::span<const RunInput> inputs, const std::optional<FileIdentity>& file,
                     const ListTarget* target = nullptr);

// The standard output's file, when it is a regular file that a list could
// overwrite or share (a terminal, a pipe or the null device is neither).
std::optional<FileIdentity> StandardOutputFile(const Host& host);

// The guard, before any list is created: the first list line, in their order,
// whose entry or file is an input's, or that names the standard output while that
// is an input. A line whose lookup fails is passed over: its failure is its
// creation's, in its turn. A lookup that the user's break ended throws UserBreak.
std::optional<RunError> RefuseListsOverInputs(const Host& host, const Settings& settings,
                                              std::span<const RunInput> inputs);

// What becomes of one list, as far as it can be known before it is created.
struct ListStep {
  enum class Action {
    kStandardOutput,  // an empty line
    kShare,           // the file of an earlier list, or the standard output's
    kCreate,          // no file there yet
    kReplace,         // a file there, emptied
    kFail,            // the run ends here with `failure`
  };
  ListKind kind;
  Action action = Action::kFail;
  ListTarget target;
  std::optional<ListKind> shared_with;  // kShare: the earlier list; none: the standard output
  HostStatus failure;                   // kFail
};

// The lists planned before this one: which of them a target is, by the file it
// names or, for a file still to be created, by its host path.
class EarlierLists {
 public:
  virtual ~EarlierLists() = default;
  // The earlier list that writes the file of `target`; none when there is none.
  virtual std::optional<ListKind> Writing(const ListTarget& target) const = 0;
};

// Plans the list `kind`, after the lists before it. The run creates each list
// right after planning it; the check (`dry`) also tests, without writing, that
// the file could be created or replaced (a directory, permissions, a read-only
// file system), which the run learns from the open itself.
ListStep PlanList(const Host& host, const Settings& settings, ListKind kind,
                  std::span<const RunInput> inputs, const EarlierLists& earlier, bool dry);

}  // namespace callerscope
