#include "app/list_plan.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/user_break.h"

namespace callerscope {

ReportFile ReportFileOf(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return ReportFile::kAllCards;
    case ListKind::kNewCards:
      return ReportFile::kNewCards;
    case ListKind::kAllLines:
      return ReportFile::kAllLines;
    case ListKind::kNewLines:
      break;
  }
  return ReportFile::kNewLines;
}

std::optional<ListKind> ListKindOf(ReportFile file) {
  for (ListKind kind : kListKinds) {
    if (ReportFileOf(kind) == file) return kind;
  }
  return std::nullopt;
}

const std::string& ListPath(const Settings& settings, ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return settings.AllCardsFile;
    case ListKind::kNewCards:
      return settings.NewCardsFile;
    case ListKind::kAllLines:
      return settings.AllLinesFile;
    case ListKind::kNewLines:
      break;
  }
  return settings.NewLinesFile;
}

std::string_view ListName(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return "AllCards";
    case ListKind::kNewCards:
      return "NewCards";
    case ListKind::kAllLines:
      return "AllLines";
    case ListKind::kNewLines:
      break;
  }
  return "NewLines";
}

int ConfigLineOf(ListKind kind) { return 6 + static_cast<int>(kind); }

RunInput ConfigInput(const ReadableFile& config_file, const ConfigSearch& search) {
  return {"the clsc.cfg in use", config_file.identity(), search.resolution.entries};
}

void AddUserFileInputs(const UserFiles& user_files, std::vector<RunInput>* inputs) {
  const RecordFile& users = user_files.users();
  const RecordFile& userspb = user_files.userspb();
  inputs->push_back({kUsersReportName, users.identity(), users.entries()});
  inputs->push_back({kUsersPbReportName, userspb.identity(), userspb.entries()});
}

HostStatus RefusalOf(std::span<const RunInput> inputs, const std::optional<FileIdentity>& file,
                     std::span<const DirectoryEntry> entries) {
  for (const RunInput& input : inputs) {
    const bool same_file = file && *file == input.file;
    const bool same_entry = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
      return std::find(input.entries.begin(), input.entries.end(), entry) != input.entries.end();
    });
    if (same_file || same_entry) {
      return {kErrorAccess, "it is " + std::string(input.name) + ", which the run reads"};
    }
  }
  return {};
}

std::optional<FileIdentity> StandardOutputFile(const Host& host) {
  const FileIdentity identity = host.standard_output.identity();
  if (identity == FileIdentity{}) return std::nullopt;
  return identity;
}

std::optional<RunError> RefuseListsOverInputs(const Host& host, const Settings& settings,
                                              std::span<const RunInput> inputs) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    HostStatus refusal;
    Resolution resolution;
    if (path.empty()) {
      refusal = RefusalOf(inputs, StandardOutputFile(host));
    } else if (HostStatus located = host.paths.Resolve(path, &resolution); located.ok()) {
      std::optional<FileIdentity> file;
      if (resolution.entry.kind != EntryKind::kMissing) file = resolution.entry.identity;
      refusal = RefusalOf(inputs, file, resolution.entries);
    } else if (located.interrupted) {
      ThrowUserBreak();  // the break ends the run here, not at a later list
    }
    if (!refusal.ok()) {
      return RunError(refusal.error, ReportFileOf(kind), ReportOp::kOpen, resolution.host_path,
                      refusal.reason);
    }
  }
  return std::nullopt;
}

namespace {

using Action = ListStep::Action;
using InPlace = ListStep::InPlace;

// A FIFO, a device or another file that is no regular file, directory or link.
bool IsSpecial(EntryKind kind) {
  return kind == EntryKind::kFifo || kind == EntryKind::kDevice || kind == EntryKind::kOther;
}

// Whether a rename in `directory` may replace `entry`: in a directory with the
// sticky bit only its owner, the directory's owner or root may.
bool RenameMayReplace(const Host& host, const EntryInfo& directory, const EntryInfo& entry) {
  const std::optional<uint32_t> user = host.files.user();
  if (!user || *user == 0 || (directory.mode & 01000) == 0) return true;
  return entry.owner == *user || directory.owner == *user;
}

// Whether a new file takes over what the file it replaces has: only from a file
// that no other user could have planted (root's, the process's user's or the
// directory's owner's). The owner too in a run of root's.
bool TakesOver(const Host& host, const EntryInfo& directory, const FileAttributes& old) {
  const std::optional<uint32_t> user = host.files.user();
  return !user || old.owner == 0 || old.owner == *user || old.owner == directory.owner;
}

class Planner {
 public:
  Planner(const Host& host, ListKind kind, std::span<const RunInput> inputs,
          std::span<const ListStep> earlier, bool dry)
      : host_(host), inputs_(inputs), earlier_(earlier), dry_(dry) {
    step_.kind = kind;
  }

  ListStep Plan(const std::string& path) {
    if (path.empty()) return Done(Action::kStandardOutput);
    Resolution resolution;
    HostStatus status = host_.paths.Resolve(path, &resolution);
    step_.host_path = resolution.host_path;
    if (!status.ok()) return Fail(std::move(status));
    if (!resolution.unsafe.ok()) return Fail(resolution.unsafe);
    const Directory& directory = *resolution.directory;
    const EntryInfo& entry = resolution.entry;
    step_.final_path = resolution.final_path;
    step_.directory = directory.info().identity;
    step_.name = resolution.name;
    step_.entry = entry.kind;
    step_.through_link = resolution.entries.size() > 1;
    if (entry.kind == EntryKind::kDirectory) return Fail({kErrorAccess, "Is a directory"});
    if (entry.kind != EntryKind::kMissing) step_.file = entry.identity;
    // Compared with the inputs once more: the board may have renamed a file over
    // one since the guard looked.
    if (HostStatus refusal = RefusalOf(inputs_, step_.file, resolution.entries); !refusal.ok()) {
      return Fail(std::move(refusal));
    }
    if (entry.kind == EntryKind::kMissing) {
      if (const ListStep* earlier = CreatingTheSameName()) return Share(earlier->kind);
      return MakeNewFile(directory, Action::kCreate, nullptr);
    }
    if (entry.kind == EntryKind::kSymbolicLink) return ReplaceLink(directory, entry);
    return Existing(resolution);
  }

 private:
  // A file there: opened for writing, but never emptied here.
  ListStep Existing(const Resolution& resolution) {
    const Directory& directory = *resolution.directory;
    std::unique_ptr<WritableFile> file;
    EntryInfo info = resolution.entry;
    // A FIFO or a file with a second name that another user could have planted is
    // refused before its open, which would wait for a FIFO's reader; the open
    // file is judged once more below.
    if (HostStatus refusal = Unusable(info, directory.info()); !refusal.ok()) {
      return Fail(std::move(refusal));
    }
    if (dry_) {
      if (HostStatus status = directory.TestWritable(resolution.name); !status.ok()) {
        return Fail(std::move(status));
      }
    } else {
      if (HostStatus status = directory.OpenForWriting(resolution.name, &file); !status.ok()) {
        return Fail(std::move(status));
      }
      info = file->info();
    }
    // Known by the open file from here on: the entry may have changed since it was looked at.
    step_.file = info.identity;
    step_.links = info.links;
    if (HostStatus refusal = RefusalOf(inputs_, step_.file, resolution.entries); !refusal.ok()) {
      return Fail(std::move(refusal));
    }
    if (const ListStep* earlier = WritingTheSameFile()) return Share(earlier->kind);
    if (step_.file == StandardOutputFile(host_)) return Share(std::nullopt);

    const EntryInfo& holder = directory.info();
    if (IsSpecial(info.kind)) {
      return InPlaceIf(Unusable(info, holder),
                       info.kind == EntryKind::kFifo ? InPlace::kFifo : InPlace::kDevice,
                       std::move(file));
    }
    if (info.links > 1) {
      return InPlaceIf(Unusable(info, holder), InPlace::kHardLinks, std::move(file));
    }
    if (!RenameMayReplace(host_, holder, info)) {
      return InPlaceIf({}, InPlace::kStickyDirectory, std::move(file));
    }
    if (info.mount != holder.mount) return InPlaceIf({}, InPlace::kMountPoint, std::move(file));

    FileAttributes old;
    if (file) {
      if (HostStatus status = file->ReadAttributes(&old); !status.ok()) {
        return Fail(std::move(status));
      }
    }
    std::optional<FileAttributes> keep;
    if (TakesOver(host_, holder, old)) keep = old;
    return MakeNewFile(directory, Action::kReplace, std::move(file), keep);
  }

  // Why `info`, a FIFO, a device or a file with more than one name in the
  // directory `holder`, may not be used; ok for a plain file and one that may.
  HostStatus Unusable(const EntryInfo& info, const EntryInfo& holder) const {
    if (!IsSpecial(info.kind) && info.links <= 1) return {};
    return SpecialFileRefusal(host_.files, info, holder, step_.final_path);
  }

  // A symbolic link that the rules do not follow: the list replaces the link
  // itself, in its directory, and never reaches what it points to.
  ListStep ReplaceLink(const Directory& directory, const EntryInfo& link) {
    if (const ListStep* earlier = WritingTheSameFile()) return Share(earlier->kind);
    step_.replaced_link_owner = link.owner;
    if (!RenameMayReplace(host_, directory.info(), link)) {
      return Fail({kErrorAccess, "the symbolic link " + step_.final_path + " belongs to " +
                                     host_.files.UserName(link.owner) +
                                     " in a directory with the sticky bit: it is not followed, "
                                     "and a rename may not replace it"});
    }
    return MakeNewFile(directory, Action::kReplace, nullptr);
  }

  // The list's new file in `directory`. Where the directory refuses it for
  // permission, an existing `file` is written in place; any other failure is
  // the list's.
  ListStep MakeNewFile(const Directory& directory, Action action,
                       std::unique_ptr<WritableFile> file,
                       const std::optional<FileAttributes>& keep = std::nullopt) {
    const bool existing =
        file != nullptr || (dry_ && action == Action::kReplace && !step_.replaced_link_owner);
    std::unique_ptr<NewFile> made;
    HostStatus status = dry_ ? directory.TestNewFile() : directory.MakeNewFile(step_.name, &made);
    if (!status.ok()) {
      if (status.denied && existing) {
        return InPlaceIf({}, InPlace::kDirectoryNotWritable, std::move(file));
      }
      return Fail(std::move(status));
    }
    if (made) {
      if (keep) {
        const std::optional<uint32_t> user = host_.files.user();
        made->Keep(*keep, user && *user == 0);
      }
      step_.new_file = made.get();
      step_.output = std::move(made);
    }
    return Done(action);
  }

  // Written in place, unless `refusal` says the file may not be used; locked
  // against another process from now to the end of the run.
  ListStep InPlaceIf(HostStatus refusal, InPlace why, std::unique_ptr<WritableFile> file) {
    if (!refusal.ok()) return Fail(std::move(refusal));
    step_.in_place = why;
    if (file) {
      if (HostStatus status = file->Lock(); !status.ok()) {
        if (status.error == kErrorAccess && !status.interrupted) {
          status.reason = "another process is writing it (" + status.reason + ")";
        }
        return Fail(std::move(status));
      }
      step_.output = std::move(file);
    }
    return Done(Action::kInPlace);
  }

  // An earlier list that makes a new file of the same name here, as the path
  // rules match names: it will be the file of this line too.
  const ListStep* CreatingTheSameName() const {
    for (const ListStep& earlier : earlier_) {
      if (earlier.action == Action::kCreate && earlier.directory == step_.directory &&
          EqualIgnoringAsciiCase(earlier.name, step_.name)) {
        return &earlier;
      }
    }
    return nullptr;
  }

  // An earlier list that writes the file this line names.
  const ListStep* WritingTheSameFile() const {
    for (const ListStep& earlier : earlier_) {
      const bool writes = earlier.action == Action::kReplace || earlier.action == Action::kInPlace;
      if (writes && earlier.file && earlier.file == step_.file) return &earlier;
    }
    return nullptr;
  }

  ListStep Share(std::optional<ListKind> with) {
    step_.shared_with = with;
    return Done(Action::kShare);
  }

  ListStep Fail(HostStatus status) {
    step_.failure = std::move(status);
    step_.output.reset();
    step_.new_file = nullptr;
    return Done(Action::kFail);
  }

  ListStep Done(Action action) {
    step_.action = action;
    return std::move(step_);
  }

  const Host& host_;
  std::span<const RunInput> inputs_;
  std::span<const ListStep> earlier_;
  const bool dry_;
  ListStep step_;
};

}  // namespace

ListStep PlanList(const Host& host, const Settings& settings, ListKind kind,
                  std::span<const RunInput> inputs, std::span<const ListStep> earlier, bool dry) {
  return Planner(host, kind, inputs, earlier, dry).Plan(ListPath(settings, kind));
}

}  // namespace callerscope
