/*
 * Keeps a tree of entries in memory and serves it through the file system interfaces, with
 * Unix-like owners, modes and links. The MemoryFileSystem and the objects it hands out share one
 * State, which holds the tree, the process's user, the standard streams and a log of operations.
 * An operation that can be made to fail first passes State::Count, which logs it and tells whether
 * the injected fault strikes; checks and changes to the tree follow. The set-up methods, such as
 * AddFile and SetMode, go to the tree directly, uncounted and without permission checks.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace callerscope {

const char* HostOpName(HostOp op) {
  // No default case, so a compiler that warns of unhandled enumerators points here when an
  // operation is added.
  switch (op) {
    case HostOp::kLookup:
      return "lookup";
    case HostOp::kReadDirectory:
      return "read-directory";
    case HostOp::kOpenDirectory:
      return "open-directory";
    case HostOp::kReadLink:
      return "read-link";
    case HostOp::kOpenForReading:
      return "open-read";
    case HostOp::kOpenForWriting:
      return "open-write";
    case HostOp::kNewFile:
      return "new-file";
    case HostOp::kRead:
      return "read";
    case HostOp::kWrite:
      return "write";
    case HostOp::kLock:
      return "lock";
    case HostOp::kTruncate:
      return "truncate";
    case HostOp::kSync:
      return "sync";
    case HostOp::kLink:
      return "link";
    case HostOp::kPublish:
      return "publish";
    case HostOp::kRemove:
      return "remove";
    case HostOp::kClose:
      return "close";
  }
  return "?";
}

namespace {

// One entry of the tree, apart from its name: a hard link is a second map entry that shares the
// Node. Directories own their entries through shared_ptr and point back through weak_ptr, so the
// tree holds no ownership cycle. An open file shares its Node as well and can go on using it after
// the name is removed.
struct Node {
  EntryKind kind = EntryKind::kRegular;
  uint64_t index = 0;
  std::string bytes;                                     // a file's contents, a link's target
  std::map<std::string, std::shared_ptr<Node>> entries;  // a directory's
  std::weak_ptr<Node> parent;  // a directory's: the one that holds it; the root's: none
  // Only directories know their name and parent, since a file may have several of each.
  std::string name;            // a directory's name in its parent
  uint64_t links = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
  std::string acl;
  // When set, a reader opened afterwards reports this as the file's size, whatever `bytes` holds.
  std::optional<uint64_t> reported_size;
  int locks = 0;  // holders of a lock on it
};

constexpr int kNoFile = 2, kNoPath = 3, kAccess = 5;
// The values of one octal digit of a Unix mode, so that Allowed can mask them against it directly.
constexpr int kRead = 4, kWriteBit = 2, kSearch = 1;

// A name longer than the host's 255 bytes, which no directory can hold: the
// host refuses to look it up at all.
constexpr size_t kNameMax = 255;
HostStatus NameTooLong() { return {kAccess, "File name too long"}; }

HostStatus Denied() {
  HostStatus status{kAccess, "Permission denied"};
  status.denied = true;
  return status;
}

std::string Join(const std::string& directory, std::string_view name) {
  // The root already ends in a slash: "/" and "bbs" give "/bbs", not "//bbs". `directory` must not
  // be empty, as its last character is read.
  std::string joined = directory;
  if (joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::vector<std::string> Split(const std::string& whole) {
  std::vector<std::string> parts;
  // Expects a path from Normalize and starts behind its leading slash: "/bbs/USERS.BBS" gives
  // "bbs" and "USERS.BBS". "/" gives no parts, so a walk over them stays at the root.
  size_t pos = 1;
  while (pos < whole.size()) {
    size_t end = whole.find('/', pos);
    if (end == std::string::npos) end = whole.size();
    parts.push_back(whole.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

}  // namespace

struct MemoryFileSystem::State {
  std::shared_ptr<Node> root;
  std::string working_directory;
  // Numbers are handed out once and not reused, so a file that replaces another under the same
  // name has a different identity.
  uint64_t next_index = 1;
  uint32_t user = 1000;
  uint32_t group = 1000;
  uint32_t umask = 022;
  // Chooses how MakeNewFile works: with a temporary name in the directory from the start, or with
  // no name until Publish links one.
  bool named_new_files = false;
  uint64_t next_temporary = 1;
  std::string standard_output;
  std::string standard_error;
  StreamFault standard_error_fault = StreamFault::kNone;
  uint64_t standard_error_fault_from = 1;
  uint64_t standard_error_writes = 0;
  bool break_raised = false;
  Fault fault;
  uint64_t counted = 0;  // operations that the fault counts
  std::vector<Operation> operations;
  std::vector<Open> opens;
  std::vector<ReadHint> read_hints;
  std::optional<Operation> faulted;
  uint64_t action_at = 0;
  std::function<void()> action;

  // Counts and logs one operation; the fault it meets, if any.
  std::optional<Fault::Effect> Count(HostOp op, const std::string& path) {
    // The action runs before the operation is logged or judged, so it can change the tree under a
    // call in progress. The exchange empties `action` first: operations that the action itself
    // makes do not start it again.
    if (action && operations.size() + 1 == action_at) std::exchange(action, nullptr)();
    // Logged before the fault is looked at, so failed operations are in the log too, and Read and
    // Write can add their byte count to the last entry.
    operations.push_back({op, path});
    // An `at` of 0 means no fault. Operations that `only` or `on` leave out are logged but do not
    // advance `counted`.
    if (fault.at == 0 || (fault.only && *fault.only != op) || (fault.on && *fault.on != path)) {
      return std::nullopt;
    }
    ++counted;
    // With `at` 3 and `only` set to writes, the first two writes pass and the third meets the
    // fault; a sticky fault strikes the fourth and later ones as well. `faulted` keeps the first
    // one struck.
    if (counted == fault.at || (fault.sticky && counted > fault.at)) {
      if (!faulted) faulted = Operation{op, path};
      return fault.effect;
    }
    return std::nullopt;
  }
  // To be asked once Count has reported a fault. A call that blocks until the break is played by
  // raising the break at once and returning as interrupted; TakeBreak then finds it.
  HostStatus Error() {
    if (fault.effect == Fault::Effect::kBlockUntilBreak) {
      break_raised = true;
      return HostStatus::Interrupted();
    }
    return HostStatus{fault.error, fault.reason};
  }

  // Whether the process may `want` (read 4, write 2, search 1) on `node`.
  bool Allowed(const Node& node, int want) const {
    if (user == 0) return true;
    // The first class that matches decides alone, so an owner whose own bits are missing is
    // refused even if everyone else is allowed. Mode 0644 gives its owner 0644 >> 6 = 6, which
    // includes write (2); another user in another group gets the last digit, 4, and is refused.
    const uint32_t bits = node.owner == user    ? node.mode >> 6
                          : node.group == group ? node.mode >> 3
                                                : node.mode;
    return (static_cast<int>(bits) & want) == want;
  }

  // The whole path of `path`, "." and ".." taken as written.
  std::string Normalize(std::string_view path) const {
    // A relative path is put behind the working directory. Doubled slashes do no harm, as empty
    // names are dropped below.
    std::string full = path.empty() || path[0] != '/' ? working_directory + "/" : "";
    full.append(path);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
      size_t end = full.find('/', pos);
      if (end == std::string::npos) end = full.size();
      std::string name = full.substr(pos, end - pos);
      pos = end + 1;
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        // At the root ".." has nothing to remove and stays there: "/a/../../b" becomes "/b".
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(std::move(name));
    }
    std::string whole;
    for (const std::string& part : parts) whole += "/" + part;
    return whole.empty() ? "/" : whole;
  }

  static std::string PathOf(const Node& directory) {
    std::vector<std::string> names;
    const Node* at = &directory;
    // Climbs until a directory has no parent, which is the root. The names come innermost first
    // and are joined in reverse below.
    while (std::shared_ptr<Node> parent = at->parent.lock()) {
      names.push_back(at->name);
      at = parent.get();
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
    return path.empty() ? "/" : path;
  }

  // The entry at the whole path `whole`, no link followed; null when there is none.
  std::shared_ptr<Node> Find(const std::string& whole) const {
    std::shared_ptr<Node> at = root;
    for (const std::string& name : Split(whole)) {
      // A file, a device or a link in the middle of the path ends the search, just as a missing
      // name does.
      if (at->kind != EntryKind::kDirectory) return nullptr;
      auto it = at->entries.find(name);
      if (it == at->entries.end()) return nullptr;
      at = it->second;
    }
    return at;
  }

  std::shared_ptr<Node> Must(std::string_view path) const {
    std::shared_ptr<Node> node = Find(Normalize(path));
    // An exception, not a HostStatus: the path comes from the test's own set-up, so a missing
    // entry is the test's mistake and not something the host reports.
    if (node == nullptr) throw std::logic_error("no such entry: " + std::string(path));
    return node;
  }

  std::shared_ptr<Node> NewNode(EntryKind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    // The new node has no links yet; Place counts one for each name it gives. Owner and group are
    // those of the process at this moment, so SetProcessUser affects only nodes made later.
    node->index = next_index++;
    node->owner = user;
    node->group = group;
    node->mode = kind == EntryKind::kDirectory      ? 0755
                 : kind == EntryKind::kSymbolicLink ? 0777
                                                    : 0644;
    return node;
  }

  // Gives `node` the name `name` in `directory`, in place of any entry there.
  static void Place(const std::shared_ptr<Node>& directory, const std::string& name,
                    std::shared_ptr<Node> node) {
    auto it = directory->entries.find(name);
    // The entry replaced loses this name but lives on under its other names or in files that have
    // it open. Taking one link off before adding one also keeps the count right when `node`
    // already holds the name.
    if (it != directory->entries.end()) --it->second->links;
    ++node->links;
    if (node->kind == EntryKind::kDirectory) {
      // PathOf climbs by these two fields, so a directory must get them whenever it is placed.
      node->parent = directory;
      node->name = name;
    }
    directory->entries[name] = std::move(node);
  }

  // The directory at `whole`, made with its parents as needed.
  std::shared_ptr<Node> MakeDirectories(const std::string& whole) {
    std::shared_ptr<Node> at = root;
    for (const std::string& name : Split(whole)) {
      auto it = at->entries.find(name);
      if (it == at->entries.end()) {
        std::shared_ptr<Node> made = NewNode(EntryKind::kDirectory);
        Place(at, name, made);
        at = std::move(made);
      } else if (it->second->kind == EntryKind::kDirectory) {
        at = it->second;
      } else {
        throw std::logic_error("not a directory: " + whole);
      }
    }
    return at;
  }

  static std::string Parent(const std::string& whole) {
    const size_t slash = whole.rfind('/');
    // For "/bbs" the slash is the first character and the parent is "/"; "/board/bbs" gives
    // "/board".
    return slash == 0 ? "/" : whole.substr(0, slash);
  }
  static std::string Base(const std::string& whole) { return whole.substr(whole.rfind('/') + 1); }

  // Makes an entry of `kind` at `path`; an existing one of that kind stays.
  std::shared_ptr<Node> Make(std::string_view path, EntryKind kind) {
    const std::string whole = Normalize(path);
    if (std::shared_ptr<Node> node = Find(whole)) {
      // An existing entry of the same kind keeps its node: AddFile on a file replaces the bytes,
      // while identity, owner, mode and hard links stay.
      if (node->kind != kind) throw std::logic_error("another kind of entry: " + whole);
      return node;
    }
    std::shared_ptr<Node> directory = MakeDirectories(Parent(whole));
    std::shared_ptr<Node> node = NewNode(kind);
    Place(directory, Base(whole), node);
    return node;
  }

  static EntryInfo InfoOf(const Node& node) {
    EntryInfo info;
    info.kind = node.kind;
    // Entries of the tree have 1 as the first part of their identity and the standard streams have
    // 2, so the two cannot be confused.
    info.identity = {1, node.index};
    info.links = node.links;
    info.owner = node.owner;
    info.group = node.group;
    info.mode = node.mode;
    info.mount = 1;
    return info;
  }
};

namespace {

using State = MemoryFileSystem::State;

// Half of `size`, but at least one byte when there are two or more.
size_t Part(size_t size) { return size >= 2 ? size / 2 : size; }

// A file open for reading. Its information and size are fixed when it is opened, but ReadAt takes
// the bytes from the node as they are at that moment, so a file that changes after the opening can
// be tested.
class MemoryReadableFile final : public ReadableFile {
 public:
  MemoryReadableFile(std::shared_ptr<State> state, std::shared_ptr<Node> node, std::string path)
      : state_(std::move(state)),
        node_(std::move(node)),
        path_(std::move(path)),
        info_(State::InfoOf(*node_)),
        size_(node_->reported_size.value_or(node_->bytes.size())) {}

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  uint64_t size() const override { return size_; }

  HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    std::optional<Fault::Effect> fault = state_->Count(HostOp::kRead, path_);
    // These two effects move no bytes. Any other effect cuts the transfer to Part of it, and
    // kPartialThenFail then reports an error along with the bytes moved.
    if (fault == Fault::Effect::kFail || fault == Fault::Effect::kBlockUntilBreak) {
      return state_->Error();
    }
    const std::string& bytes = node_->bytes;
    size_t n = 0;
    // At or past the end nothing is read and the status is still ok. The test also keeps the
    // subtraction below from wrapping around.
    if (offset < bytes.size()) {
      n = std::min(buffer.size(), bytes.size() - static_cast<size_t>(offset));
    }
    // The cut applies to what could be read: 100 wanted with 10 left in the file gives 5.
    if (fault) n = Part(n);
    if (n > 0) std::memcpy(buffer.data(), bytes.data() + offset, n);
    // The last entry is the one Count has just logged for this read, as nothing else is logged in
    // between.
    state_->operations.back().bytes = n;
    *got = n;
    return fault == Fault::Effect::kPartialThenFail ? state_->Error() : HostStatus{};
  }

  HostStatus Close() override {
    // Closing moves no bytes, so each effect of a fault, a partial one included, is a plain
    // failure here.
    if (state_->Count(HostOp::kClose, path_)) return state_->Error();
    return {};
  }

  void WillRead(uint64_t offset, uint64_t length) override {
    // Only noted, never failed. The number of operations so far tells a test where among them the
    // hint was given.
    state_->read_hints.push_back({path_, offset, length, state_->operations.size()});
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  std::string path_;
  EntryInfo info_;
  uint64_t size_;
};

// Writes into `node` (a regular file) or discards (anything else); null: the
// standard output's bytes.
class MemoryWritableFile : public WritableFile {
 public:
  // `append`: every write at the file's end.
  MemoryWritableFile(std::shared_ptr<State> state, std::shared_ptr<Node> node, std::string path,
                     bool append = false)
      : state_(std::move(state)), node_(std::move(node)), path_(std::move(path)), append_(append) {
    if (node_) info_ = State::InfoOf(*node_);
  }

  // Gives the lock back even when the file is dropped without Close, or later writers of this node
  // would find it held.
  ~MemoryWritableFile() override { Unlock(); }

  FileIdentity identity() const override { return node_ ? info_.identity : FileIdentity{2, 1}; }
  EntryInfo info() const override {
    return node_ ? info_ : EntryInfo{EntryKind::kOther, identity(), 1};
  }

  HostStatus Lock() override {
    if (state_->Count(HostOp::kLock, path_)) return state_->Error();
    // The standard output, devices and a file this object has already locked need no lock: all
    // succeed without raising the count.
    if (!node_ || node_->kind != EntryKind::kRegular || locked_) return {};
    // Refused at once instead of waiting: a test runs the other holder itself, so nobody would
    // release the lock meanwhile.
    if (node_->locks > 0) return {kAccess, "locked by another process"};
    ++node_->locks;
    locked_ = true;
    return {};
  }

  HostStatus Truncate() override {
    if (state_->Count(HostOp::kTruncate, path_)) return state_->Error();
    if (node_ && node_->kind == EntryKind::kRegular) node_->bytes.clear();
    position_ = 0;
    return {};
  }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    std::optional<Fault::Effect> fault = state_->Count(HostOp::kWrite, path_);
    if (fault == Fault::Effect::kFail || fault == Fault::Effect::kBlockUntilBreak) {
      return state_->Error();
    }
    const size_t n = fault ? Part(bytes.size()) : bytes.size();
    std::string& target = node_ ? node_->bytes : state_->standard_output;
    // Anything but a regular file swallows the bytes, yet the full count is still reported as
    // written.
    if (!node_ || node_->kind == EntryKind::kRegular) {
      // The standard output and a file opened to append look for the end before each write, so
      // bytes that another writer added are kept. Other files go on from their own position and
      // may write over them.
      if (!node_ || append_) position_ = target.size();
      // If the file was shortened behind this writer's back, the gap is filled with zero bytes:
      // position 4, an emptied file and two new bytes make six, the first four zero.
      if (target.size() < position_ + n) target.resize(position_ + n);
      target.replace(position_, n, bytes.substr(0, n));
    }
    position_ += n;
    state_->operations.back().bytes = n;
    *written = n;
    return fault == Fault::Effect::kPartialThenFail ? state_->Error() : HostStatus{};
  }

  HostStatus Close() override {
    // Unlocked before the fault is looked at, so a failed close still releases the file.
    Unlock();
    if (state_->Count(HostOp::kClose, path_)) return state_->Error();
    return {};
  }

  HostStatus ReadAttributes(FileAttributes* attributes) const override {
    *attributes = {};
    if (!node_) return {};
    // Permission bits only: the sticky bit and its like are left out.
    attributes->mode = node_->mode & 0777;
    attributes->owner = node_->owner;
    attributes->group = node_->group;
    attributes->access_control = node_->acl;
    return {};
  }

 protected:
  const std::shared_ptr<State>& state() const { return state_; }
  const std::shared_ptr<Node>& node() const { return node_; }
  const std::string& path() const { return path_; }

 private:
  void Unlock() {
    if (locked_) --node_->locks;
    locked_ = false;
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  std::string path_;
  bool append_ = false;
  EntryInfo info_;
  size_t position_ = 0;
  bool locked_ = false;
};

// A file written apart and put under its name in one step. Bytes go to a node that does not have
// the final name yet, so an old file there stays whole until Publish. The expected order is Write,
// Sync, Publish, Close; Keep must come before Sync, which applies what it stored.
class MemoryNewFile final : public NewFile {
 public:
  MemoryNewFile(std::shared_ptr<State> state, std::shared_ptr<Node> directory, std::string name,
                std::shared_ptr<Node> node, std::string temporary)
      : state_(std::move(state)),
        directory_(std::move(directory)),
        name_(std::move(name)),
        path_(Join(State::PathOf(*directory_), name_)),
        node_(std::move(node)),
        writer_(state_, node_, path_),
        temporary_(std::move(temporary)) {}
  ~MemoryNewFile() override { Discard(); }

  FileIdentity identity() const override { return {1, node_->index}; }
  EntryInfo info() const override { return State::InfoOf(*node_); }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return {}; }
  HostStatus Write(std::string_view bytes, size_t* written) override {
    return writer_.Write(bytes, written);
  }

  HostStatus Close() override {
    // Closing without Publish gives the file up: its temporary name is removed, and the log shows
    // that removal but no close.
    if (!published_) {
      Discard();
      return {};
    }
    if (closed_) return {};
    // Set before the fault is looked at, so a close is counted once and a second call succeeds
    // even when the first one failed.
    closed_ = true;
    if (state_->Count(HostOp::kClose, path_)) return state_->Error();
    return {};
  }

  void Keep(const FileAttributes& attributes, bool owner) override {
    keep_ = attributes;
    keep_owner_ = owner;
  }

  HostStatus Sync() override {
    // A device that refuses the bytes: 101, as the host reports a failed flush.
    if (state_->Count(HostOp::kSync, path_)) {
      HostStatus status = state_->Error();
      // An interrupted call keeps its own status, so that a break is not taken for a failed write.
      if (!status.interrupted) status.error = kErrorWrite;
      return status;
    }
    if (keep_) {
      // As on Unix, only user 0 may give a file away, and others may set only a group of their
      // own, here the process's single group. What may not be set is passed over without an error;
      // mode and access control are applied in either case.
      const bool may_set_group = state_->user == 0 || keep_->group == state_->group;
      if (keep_owner_ && state_->user == 0) node_->owner = keep_->owner;
      if (may_set_group) node_->group = keep_->group;
      node_->mode = keep_->mode & 0777;
      node_->acl = keep_->access_control;
    } else if (!temporary_.empty()) {
      // A file made under a temporary name had mode 0600 while it was written and now gets the
      // usual one: umask 022 turns 0666 into 0644. An unnamed file had that mode from the start.
      node_->mode = 0666 & ~state_->umask;
    }
    return {};
  }

  // As the host publishes: an unnamed file is linked to a temporary name first;
  // the name is checked to be this file, then renamed over the file's name, and
  // removed again when the rename is refused.
  HostStatus Publish() override {
    std::string linked = temporary_;
    if (linked.empty()) {
      if (state_->Count(HostOp::kLink, path_)) return state_->Error();
      // Checked again although MakeNewFile did so, because the directory's mode or the process's
      // user may have changed since.
      if (!state_->Allowed(*directory_, kWriteBit | kSearch)) return Denied();
      // The running number keeps temporary names apart: the first for LIST.TXT is
      // ".callerscope-1-LIST.TXT".
      linked = ".callerscope-" + std::to_string(state_->next_temporary++) + "-" + name_;
      State::Place(directory_, linked, node_);
    }
    if (HostStatus status = Rename(linked); !status.ok()) {
      // Only a name linked by this call is removed here. A temporary name from MakeNewFile stays
      // in temporary_, and Discard removes it when the file is closed or destroyed.
      if (temporary_.empty()) Remove(linked);
      return status;
    }
    // From here on Discard does nothing, so Close and the destructor leave the published file
    // alone.
    published_ = true;
    temporary_.clear();
    return {};
  }

 private:
  HostStatus Rename(const std::string& linked) {
    auto held = directory_->entries.find(linked);
    // Compares the node, not just the name: another file may have taken the temporary name, and
    // renaming that one would publish foreign bytes.
    if (held == directory_->entries.end() || held->second != node_) {
      return {kAccess, "the temporary name " + linked + " no longer names the new file"};
    }
    if (state_->Count(HostOp::kPublish, path_)) return state_->Error();
    if (!state_->Allowed(*directory_, kWriteBit | kSearch)) return Denied();
    auto it = directory_->entries.find(name_);
    if (it != directory_->entries.end()) {
      const Node& old = *it->second;
      if (old.kind == EntryKind::kDirectory) return {kAccess, "Is a directory"};
      // In a sticky directory, such as a shared temporary one, write permission is not enough:
      // only user 0, the old file's owner or the directory's owner may replace an entry.
      const bool sticky = (directory_->mode & 01000) != 0;
      if (sticky && state_->user != 0 && old.owner != state_->user &&
          directory_->owner != state_->user) {
        HostStatus status{kAccess, "Operation not permitted"};
        status.denied = true;
        return status;
      }
    }
    // The temporary name goes and Place adds the final one, so the new file's link count ends as
    // it was. Place also takes a link off the file it replaces.
    directory_->entries.erase(linked);
    --node_->links;
    State::Place(directory_, name_, node_);
    return {};
  }

  // The temporary name `name` goes, if it still names this file; a removal the
  // host refuses leaves it.
  void Remove(const std::string& name) {
    if (state_->Count(HostOp::kRemove, Join(State::PathOf(*directory_), name))) return;
    auto it = directory_->entries.find(name);
    // The name is removed only while it still stands for this file; an entry that someone else put
    // there stays.
    if (it != directory_->entries.end() && it->second == node_) {
      directory_->entries.erase(it);
      --node_->links;
    }
  }

  void Discard() {
    if (published_ || temporary_.empty()) return;
    // Emptied before the removal, so the destructor does not try it a second time after Close.
    Remove(std::exchange(temporary_, std::string()));
  }

  // The order of these members matters, as they are initialized in it: path_ is built from
  // directory_ and name_, and writer_ from state_, node_ and path_.
  std::shared_ptr<State> state_;
  std::shared_ptr<Node> directory_;
  std::string name_;
  std::string path_;
  std::shared_ptr<Node> node_;
  MemoryWritableFile writer_;
  std::string temporary_;
  std::optional<FileAttributes> keep_;
  bool keep_owner_ = false;
  bool published_ = false;
  bool closed_ = false;
};

// An open directory. It holds the node and not a path, so it goes on showing the same directory
// after that is renamed; info_ and path_ stay as they were at the opening.
class MemoryDirectory final : public Directory {
 public:
  MemoryDirectory(std::shared_ptr<State> state, std::shared_ptr<Node> node)
      : state_(std::move(state)),
        node_(std::move(node)),
        info_(State::InfoOf(*node_)),
        path_(State::PathOf(*node_)) {}

  const EntryInfo& info() const override { return info_; }
  const std::string& path() const override { return path_; }

  HostStatus Look(std::string_view name, EntryInfo* info) const override {
    *info = {};
    if (state_->Count(HostOp::kLookup, Join(path_, name))) return state_->Error();
    if (!state_->Allowed(*node_, kSearch)) return Denied();
    if (name.size() > kNameMax) return NameTooLong();
    // A missing entry is no error: the status is ok and `info` keeps its default value. Callers
    // must look at the kind.
    if (std::shared_ptr<Node> entry = Entry(name)) *info = State::InfoOf(*entry);
    return {};
  }

  HostStatus Names(std::vector<std::string>* names) const override {
    names->clear();
    if (state_->Count(HostOp::kReadDirectory, path_)) return state_->Error();
    if (!state_->Allowed(*node_, kRead)) return Denied();
    // The map keeps its keys sorted, so names come in byte order. Temporary names are among them;
    // "." and ".." are not.
    for (const auto& [name, entry] : node_->entries) names->push_back(name);
    return {};
  }

  HostStatus ReadLink(std::string_view name, std::string* target) const override {
    if (state_->Count(HostOp::kReadLink, Join(path_, name))) return state_->Error();
    if (name.size() > kNameMax) return NameTooLong();
    std::shared_ptr<Node> entry = Entry(name);
    if (entry == nullptr) return {kNoFile, "No such file or directory"};
    if (entry->kind != EntryKind::kSymbolicLink) return {kAccess, "Invalid argument"};
    *target = entry->bytes;
    return {};
  }

  HostStatus OpenDirectory(std::string_view name,
                           std::unique_ptr<Directory>* directory) const override {
    if (state_->Count(HostOp::kOpenDirectory, Join(path_, name))) return state_->Error();
    if (!state_->Allowed(*node_, kSearch)) return Denied();
    if (name.size() > kNameMax) return NameTooLong();
    // "." and ".." are not kept in the map, so they are answered from the node itself.
    std::shared_ptr<Node> entry = name == "."    ? node_
                                  : name == ".." ? node_->parent.lock()
                                                 : Entry(name);
    if (name == ".." && entry == nullptr) entry = node_;  // the root is its own parent
    if (entry == nullptr || entry->kind != EntryKind::kDirectory) {
      return {kNoPath, "no directory " + Join(path_, name)};
    }
    *directory = std::make_unique<MemoryDirectory>(state_, std::move(entry));
    return {};
  }

  HostStatus OpenForReading(std::string_view name,
                            std::unique_ptr<ReadableFile>* file) const override {
    const std::string path = Join(path_, name);
    if (state_->Count(HostOp::kOpenForReading, path)) return state_->Error();
    // Noted after the fault but before the permission check: an open refused by the mode is in
    // `opens`, one that met a fault is not.
    state_->opens.push_back({path, OpenMode::kRead});
    std::shared_ptr<Node> entry;
    if (HostStatus status = Existing(name, kRead, &entry); !status.ok()) return status;
    if (entry->kind == EntryKind::kDirectory) return {kAccess, "is a directory"};
    // Reading takes regular files only, while OpenForWriting lets devices and pipes through.
    if (entry->kind != EntryKind::kRegular) return {kAccess, "not a regular file"};
    *file = std::make_unique<MemoryReadableFile>(state_, std::move(entry), path);
    return {};
  }

  HostStatus OpenForWriting(std::string_view name,
                            std::unique_ptr<WritableFile>* file) const override {
    const std::string path = Join(path_, name);
    if (state_->Count(HostOp::kOpenForWriting, path)) return state_->Error();
    state_->opens.push_back({path, OpenMode::kWrite});
    std::shared_ptr<Node> entry;
    if (HostStatus status = Existing(name, kWriteBit, &entry); !status.ok()) return status;
    if (entry->kind == EntryKind::kDirectory) return {kAccess, "Is a directory"};
    *file = std::make_unique<MemoryWritableFile>(state_, std::move(entry), path);
    return {};
  }

  HostStatus MakeNewFile(std::string_view name, std::unique_ptr<NewFile>* file) const override {
    const std::string path = Join(path_, name);
    if (state_->Count(HostOp::kNewFile, path)) return state_->Error();
    state_->opens.push_back({path, OpenMode::kNew});
    // Only the directory's permission counts. An existing entry of this name is not looked at
    // until Publish.
    if (!state_->Allowed(*node_, kWriteBit | kSearch)) return Denied();
    std::shared_ptr<Node> made = state_->NewNode(EntryKind::kRegular);
    made->mode = 0666 & ~state_->umask;
    std::string temporary;
    if (state_->named_new_files) {
      temporary =
          ".callerscope-" + std::to_string(state_->next_temporary++) + "-" + std::string(name);
      // Closed to other users while it is being written, since it can be seen in the directory
      // from now on; Sync sets the final mode. Without a temporary name only the MemoryNewFile
      // holds the node, which vanishes with it if not published.
      made->mode = 0600;
      State::Place(node_, temporary, made);
    }
    *file = std::make_unique<MemoryNewFile>(state_, node_, std::string(name), std::move(made),
                                            std::move(temporary));
    return {};
  }

  // Neither this test nor TestNewFile passes Count, so they meet no fault and do not shift the
  // numbers of the operations around them.
  HostStatus TestWritable(std::string_view name) const override {
    std::shared_ptr<Node> entry;
    if (HostStatus status = Existing(name, kWriteBit, &entry); !status.ok()) return status;
    if (entry->kind == EntryKind::kDirectory) return {kAccess, "Is a directory"};
    return {};
  }

  HostStatus TestNewFile() const override {
    return state_->Allowed(*node_, kWriteBit | kSearch) ? HostStatus{} : Denied();
  }

 private:
  std::shared_ptr<Node> Entry(std::string_view name) const {
    auto it = node_->entries.find(std::string(name));
    return it == node_->entries.end() ? nullptr : it->second;
  }

  // The entry `name` for an open that may `want` on it: no link followed.
  HostStatus Existing(std::string_view name, int want, std::shared_ptr<Node>* entry) const {
    // The directory is judged before the name, so without search permission a caller cannot learn
    // whether the entry exists.
    if (!state_->Allowed(*node_, kSearch)) return Denied();
    if (name.size() > kNameMax) return NameTooLong();
    *entry = Entry(name);
    if (*entry == nullptr) return {kNoFile, "No such file or directory"};
    if ((*entry)->kind == EntryKind::kSymbolicLink) {
      // A link is refused, not followed: whoever wants its target must read the link and open
      // that.
      return {kAccess, "Too many levels of symbolic links"};
    }
    if (!state_->Allowed(**entry, want)) return Denied();
    return {};
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  EntryInfo info_;
  std::string path_;
};

// The standard error: what the run writes there is kept, and faulted by the file
// system's faults never, so that the diagnostic line can be read after any.
class MemoryStandardError final : public WritableFile {
 public:
  explicit MemoryStandardError(std::shared_ptr<State> state) : state_(std::move(state)) {}
  FileIdentity identity() const override { return {2, 2}; }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return {}; }
  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    using StreamFault = MemoryFileSystem::StreamFault;
    // A run that waits on a refusing stream for ever would hang the test: the
    // fault lifts after many refusals in a row, and the count shows the spin.
    constexpr uint64_t kRefusalsInARow = 1000;
    const uint64_t n = ++state_->standard_error_writes;
    // With the fault from write 5, writes 5 to 1004 can be refused and write 1005 goes through.
    // Refused writes are counted too, since `n` is taken before the switch.
    if (n >= state_->standard_error_fault_from &&
        n < state_->standard_error_fault_from + kRefusalsInARow) {
      switch (state_->standard_error_fault) {
        case StreamFault::kNone:
          break;
        case StreamFault::kMovesNothing:
          // An ok status with nothing written, which a caller must not take for progress.
          return {};
        case StreamFault::kEveryOtherMovesNothing:
          // Counted from the first faulted write: from 1, writes 1, 3 and 5 move nothing while 2
          // and 4 pass.
          if ((n - state_->standard_error_fault_from) % 2 == 0) return {};
          break;
        case StreamFault::kFails:
          return {5, "Input/output error"};
        case StreamFault::kTimesOut: {
          HostStatus status{kErrorWrite, "nothing was taken in time"};
          status.timed_out = true;
          return status;
        }
      }
    }
    state_->standard_error.append(bytes);
    *written = bytes.size();
    return {};
  }
  HostStatus Close() override { return {}; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string working_directory)
    : state_(std::make_shared<State>()) {
  state_->root = state_->NewNode(EntryKind::kDirectory);
  // The root has no name in any directory, so Place never counts a link for it. It belongs to user
  // 0 with mode 0755: the default user 1000 may search and list it but not make files in it.
  state_->root->links = 1;
  state_->root->owner = 0;
  state_->root->group = 0;
  // Normalize puts a relative path behind the working directory, so that must be "/" before the
  // real one is worked out: "bbs" becomes "/bbs".
  state_->working_directory = '/';
  state_->working_directory = state_->Normalize(working_directory);
  state_->MakeDirectories(state_->working_directory);
}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddDirectory(std::string_view path) {
  state_->MakeDirectories(state_->Normalize(path));
}

void MemoryFileSystem::AddFile(std::string_view path, std::string_view bytes) {
  state_->Make(path, EntryKind::kRegular)->bytes = bytes;
}

void MemoryFileSystem::AddDevice(std::string_view path) { state_->Make(path, EntryKind::kDevice); }

void MemoryFileSystem::AddFifo(std::string_view path) { state_->Make(path, EntryKind::kFifo); }

void MemoryFileSystem::AddSymbolicLink(std::string_view path, std::string_view target) {
  state_->Make(path, EntryKind::kSymbolicLink)->bytes = target;
}

void MemoryFileSystem::AddHardLink(std::string_view existing, std::string_view path) {
  std::shared_ptr<Node> node = state_->Must(existing);
  if (node->kind == EntryKind::kDirectory) throw std::logic_error("a directory has one name");
  const std::string whole = state_->Normalize(path);
  // Both names now share one node, so bytes written through one show through the other. Missing
  // parent directories are made.
  State::Place(state_->MakeDirectories(State::Parent(whole)), State::Base(whole), node);
}

void MemoryFileSystem::Remove(std::string_view path) {
  const std::string whole = state_->Normalize(path);
  std::shared_ptr<Node> directory = state_->Find(State::Parent(whole));
  // A missing entry or the root is passed over without complaint, unlike in Rename, which throws.
  if (directory == nullptr || whole == "/") return;
  auto it = directory->entries.find(State::Base(whole));
  if (it == directory->entries.end()) return;
  --it->second->links;
  directory->entries.erase(it);
}

void MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string source = state_->Normalize(from);
  std::shared_ptr<Node> node = state_->Find(source);
  if (node == nullptr || source == "/") throw std::logic_error("nothing to rename: " + source);
  std::shared_ptr<Node> holder = state_->Find(State::Parent(source));
  // The old name goes first and Place then replaces whatever has the new one. The node is the
  // same, so identity and open files carry over.
  holder->entries.erase(State::Base(source));
  --node->links;
  const std::string target = state_->Normalize(to);
  State::Place(state_->MakeDirectories(State::Parent(target)), State::Base(target), node);
}

// Takes the write bit from all three classes: 0644 becomes 0444. User 0 may still write, as
// Allowed does not look at the mode then.
void MemoryFileSystem::SetReadOnly(std::string_view path) { state_->Must(path)->mode &= ~0222u; }

void MemoryFileSystem::SetOwner(std::string_view path, uint32_t user, uint32_t group) {
  std::shared_ptr<Node> node = state_->Must(path);
  node->owner = user;
  node->group = group;
}

void MemoryFileSystem::SetMode(std::string_view path, uint32_t mode) {
  // Four octal digits, so that the sticky bit, which the renaming of a new file looks at, can be
  // set.
  state_->Must(path)->mode = mode & 07777;
}

void MemoryFileSystem::SetAccessControl(std::string_view path, std::string acl) {
  state_->Must(path)->acl = std::move(acl);
}

void MemoryFileSystem::SetProcessUser(uint32_t user, uint32_t group) {
  state_->user = user;
  state_->group = group;
}

void MemoryFileSystem::SetUmask(uint32_t umask) { state_->umask = umask & 0777; }

void MemoryFileSystem::SetNewFilesNamed(bool named) { state_->named_new_files = named; }

void MemoryFileSystem::HoldLock(std::string_view path) {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no file to lock: " + std::string(path));
  // Plays another process that holds the file: the count goes up with no owner to bring it down,
  // so Lock on this file is refused from now on.
  ++node->locks;
}

void MemoryFileSystem::SetReportedSize(std::string_view path, uint64_t size) {
  state_->Must(path)->reported_size = size;
}

void MemoryFileSystem::BeforeOperation(uint64_t at, std::function<void()> action) {
  // Counts from 1 over the whole log: operation_count() + 1 is the next operation. A number
  // already passed never comes, as State::Count compares for equality.
  state_->action_at = at;
  state_->action = std::move(action);
}

bool MemoryFileSystem::Exists(std::string_view path) const {
  return state_->Find(state_->Normalize(path)) != nullptr;
}

std::string MemoryFileSystem::Contents(std::string_view path) const {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no file " + std::string(path));
  return node->bytes;
}

std::vector<std::string> MemoryFileSystem::Files() const {
  std::vector<std::string> files;
  // A std::function because the lambda calls itself and needs a name for that.
  std::function<void(const Node&, const std::string&)> walk = [&](const Node& directory,
                                                                  const std::string& path) {
    for (const auto& [name, entry] : directory.entries) {
      const std::string whole = Join(path, name);
      if (entry->kind == EntryKind::kRegular) files.push_back(whole);
      if (entry->kind == EntryKind::kDirectory) walk(*entry, whole);
    }
  };
  walk(*state_->root, "/");
  // The walk goes directory by directory, which is not the order of whole paths: "/a/x" comes
  // before "/a.txt" in the walk but after it here, since '.' sorts before '/'.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> MemoryFileSystem::Entries(std::string_view path) const {
  std::vector<std::string> names;
  std::shared_ptr<Node> node = state_->Must(path);
  for (const auto& [name, entry] : node->entries) names.push_back(name);
  return names;
}

EntryInfo MemoryFileSystem::Info(std::string_view path) const {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  // Answers with a default EntryInfo for a missing entry instead of throwing, so a test can ask
  // about one that should be gone.
  return node == nullptr ? EntryInfo{} : State::InfoOf(*node);
}

std::string MemoryFileSystem::AccessControl(std::string_view path) const {
  return state_->Must(path)->acl;
}

std::string MemoryFileSystem::LinkTarget(std::string_view path) const {
  std::shared_ptr<Node> node = state_->Must(path);
  if (node->kind != EntryKind::kSymbolicLink)
    throw std::logic_error("no link: " + std::string(path));
  return node->bytes;
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardOutput() {
  // Without a node the bytes go to State::standard_output. "-" is the path in the log and the one
  // a fault's `on` must name.
  return std::make_unique<MemoryWritableFile>(state_, nullptr, "-");
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardOutputOn(std::string_view path) {
  // As when a shell redirects the output to an entry: writing starts at position 0 and, unless
  // Truncate is called, old bytes behind the new ones stay.
  return std::make_unique<MemoryWritableFile>(state_, state_->Must(path), "-");
}

const std::string& MemoryFileSystem::standard_output_bytes() const {
  return state_->standard_output;
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardErrorOn(std::string_view path,
                                                                bool append) {
  // Unlike StandardError, this stream goes through Count under the path "2", so the file system's
  // faults can strike it.
  return std::make_unique<MemoryWritableFile>(state_, state_->Must(path), "2", append);
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardError() {
  return std::make_unique<MemoryStandardError>(state_);
}

const std::string& MemoryFileSystem::standard_error_bytes() const { return state_->standard_error; }

void MemoryFileSystem::SetStandardErrorFault(StreamFault fault, uint64_t from) {
  state_->standard_error_fault = fault;
  state_->standard_error_fault_from = from;
}

uint64_t MemoryFileSystem::standard_error_writes() const { return state_->standard_error_writes; }

// Clears the break as it reports it, so each one is seen once.
bool MemoryFileSystem::TakeBreak() { return std::exchange(state_->break_raised, false); }

void MemoryFileSystem::InjectFault(Fault fault) {
  state_->fault = std::move(fault);
  // Counting starts anew, so `at` 1 means the next matching operation from here on. The log of
  // operations is kept.
  state_->counted = 0;
  state_->faulted.reset();
}

uint64_t MemoryFileSystem::operation_count() const { return state_->operations.size(); }
const std::vector<MemoryFileSystem::Operation>& MemoryFileSystem::operations() const {
  return state_->operations;
}
const std::vector<MemoryFileSystem::Open>& MemoryFileSystem::opens() const { return state_->opens; }
const std::vector<MemoryFileSystem::ReadHint>& MemoryFileSystem::read_hints() const {
  return state_->read_hints;
}
std::optional<MemoryFileSystem::Operation> MemoryFileSystem::faulted() const {
  return state_->faulted;
}

HostStatus MemoryFileSystem::OpenDirectory(const std::string& path,
                                           std::unique_ptr<Directory>* directory) const {
  const std::string whole = state_->Normalize(path);
  // One operation for the whole path, however many directories it passes through.
  if (state_->Count(HostOp::kOpenDirectory, whole)) return state_->Error();
  std::shared_ptr<Node> at = state_->root;
  for (const std::string& name : Split(whole)) {
    // Each directory on the way must allow a search. The last one is not checked here but when
    // something is looked up in it.
    if (!state_->Allowed(*at, kSearch)) return Denied();
    auto it = at->entries.find(name);
    // A missing directory gives error 2, a part that is something else gives 3; callers that treat
    // both as a missing path must test for both.
    if (it == at->entries.end()) return {kNoFile, "No such file or directory"};
    if (it->second->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
    at = it->second;
  }
  *directory = std::make_unique<MemoryDirectory>(state_, std::move(at));
  return {};
}

std::optional<uint32_t> MemoryFileSystem::user() const { return state_->user; }

std::string MemoryFileSystem::UserName(uint32_t user) const {
  return user == 0 ? "root" : "user " + std::to_string(user);
}

std::string MemoryFileSystem::GroupName(uint32_t group) const {
  return group == 0 ? "root" : std::to_string(group);
}

}  // namespace callerscope
