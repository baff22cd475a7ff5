#include "testing/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace callerscope {

const char* HostOpName(HostOp op) {
  switch (op) {
    case HostOp::kLookup:
      return "lookup";
    case HostOp::kReadDirectory:
      return "read-directory";
    case HostOp::kIdentify:
      return "identify";
    case HostOp::kOpenForReading:
      return "open-read";
    case HostOp::kOpenForWriting:
      return "open-write";
    case HostOp::kRead:
      return "read";
    case HostOp::kWrite:
      return "write";
    case HostOp::kLock:
      return "lock";
    case HostOp::kTruncate:
      return "truncate";
    case HostOp::kClose:
      return "close";
  }
  return "?";
}

namespace {

struct Node {
  EntryKind kind = EntryKind::kRegular;
  uint64_t index = 0;
  std::string bytes;
  std::optional<uint64_t> reported_size;
  int locks = 0;  // holders of a lock on it
  bool read_only = false;
};

constexpr int kNoFile = 2, kNoPath = 3, kAccess = 5;

}  // namespace

struct MemoryFileSystem::State {
  std::string working_directory;
  std::map<std::string, std::shared_ptr<Node>> nodes;  // by whole path; "/" is the root
  uint64_t next_index = 1;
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
    if (action && operations.size() + 1 == action_at) std::exchange(action, nullptr)();
    operations.push_back({op, path});
    if (fault.at == 0 || (fault.only && *fault.only != op) || (fault.on && *fault.on != path)) {
      return std::nullopt;
    }
    ++counted;
    if (counted == fault.at || (fault.sticky && counted > fault.at)) {
      if (!faulted) faulted = Operation{op, path};
      return fault.effect;
    }
    return std::nullopt;
  }
  HostStatus Error() {
    if (fault.effect == Fault::Effect::kBlockUntilBreak) {
      break_raised = true;
      return HostStatus::Interrupted();
    }
    return HostStatus{fault.error, fault.reason};
  }

  // The whole path of `path`, "." and ".." taken; `directory` says it ended in "/".
  std::string Normalize(std::string_view path, bool* directory = nullptr) const {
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
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(std::move(name));
    }
    if (directory != nullptr) *directory = !path.empty() && path.back() == '/';
    std::string whole;
    for (const std::string& part : parts) whole += "/" + part;
    return whole.empty() ? "/" : whole;
  }

  static std::string Parent(const std::string& whole) {
    const size_t slash = whole.rfind('/');
    return slash == 0 ? "/" : whole.substr(0, slash);
  }

  std::shared_ptr<Node> Find(const std::string& whole) const {
    auto it = nodes.find(whole);
    return it == nodes.end() ? nullptr : it->second;
  }

  // Checks the directories above `whole` as the host would: 2 for a missing one,
  // 3 for one that is not a directory.
  HostStatus CheckParents(const std::string& whole) const {
    std::string parent = whole;
    std::vector<std::string> chain;
    while (parent != "/") {
      parent = Parent(parent);
      chain.push_back(parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      std::shared_ptr<Node> node = Find(*it);
      if (node == nullptr) return {kNoFile, "No such file or directory"};
      if (node->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
    }
    return {};
  }

  // Whether a file may be opened for writing at `whole` (`directory`: the path
  // ended in "/"), as OpenForWriting and TestWritable both ask; `node` is the file
  // there, if any.
  HostStatus Writable(const std::string& whole, bool directory, std::shared_ptr<Node>* node) const {
    if (HostStatus parents = CheckParents(whole); !parents.ok()) return parents;
    *node = Find(whole);
    if (directory || (*node && (*node)->kind == EntryKind::kDirectory)) {
      return {kAccess, "Is a directory"};
    }
    std::shared_ptr<Node> holder = *node ? *node : Find(Parent(whole));
    if (holder && holder->read_only) return {kAccess, "Permission denied"};
    return {};
  }

  std::shared_ptr<Node> Make(const std::string& whole, EntryKind kind) {
    if (whole != "/" && Find(Parent(whole)) == nullptr) Make(Parent(whole), EntryKind::kDirectory);
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->index = next_index++;
    nodes[whole] = node;
    return node;
  }
};

namespace {

using State = MemoryFileSystem::State;

// Half of `size`, but at least one byte when there are two or more.
size_t Part(size_t size) { return size >= 2 ? size / 2 : size; }

class MemoryReadableFile final : public ReadableFile {
 public:
  MemoryReadableFile(std::shared_ptr<State> state, std::shared_ptr<Node> node, std::string path)
      : state_(std::move(state)),
        node_(std::move(node)),
        path_(std::move(path)),
        size_(node_->reported_size.value_or(node_->bytes.size())) {}

  FileIdentity identity() const override { return {1, node_->index}; }
  uint64_t size() const override { return size_; }

  HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    std::optional<Fault::Effect> fault = state_->Count(HostOp::kRead, path_);
    if (fault == Fault::Effect::kFail || fault == Fault::Effect::kBlockUntilBreak) {
      return state_->Error();
    }
    const std::string& bytes = node_->bytes;
    size_t n = 0;
    if (offset < bytes.size()) {
      n = std::min(buffer.size(), bytes.size() - static_cast<size_t>(offset));
    }
    if (fault) n = Part(n);
    if (n > 0) std::memcpy(buffer.data(), bytes.data() + offset, n);
    state_->operations.back().bytes = n;
    *got = n;
    return fault == Fault::Effect::kPartialThenFail ? state_->Error() : HostStatus{};
  }

  HostStatus Close() override {
    if (state_->Count(HostOp::kClose, path_)) return state_->Error();
    return {};
  }

  void WillRead(uint64_t offset, uint64_t length) override {
    state_->read_hints.push_back({path_, offset, length, state_->operations.size()});
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  std::string path_;
  uint64_t size_;
};

class MemoryWritableFile final : public WritableFile {
 public:
  // `node` null: the standard output.
  MemoryWritableFile(std::shared_ptr<State> state, std::shared_ptr<Node> node, std::string path)
      : state_(std::move(state)), node_(std::move(node)), path_(std::move(path)) {}

  ~MemoryWritableFile() override { Unlock(); }

  FileIdentity identity() const override { return {node_ ? 1u : 2u, node_ ? node_->index : 1}; }
  // The standard output stands for a pipe.
  bool is_regular_file() const override { return node_ && node_->kind == EntryKind::kRegular; }

  HostStatus Lock() override {
    if (state_->Count(HostOp::kLock, path_)) return state_->Error();
    if (!node_ || node_->kind != EntryKind::kRegular || locked_) return {};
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
    if (!node_ || node_->kind == EntryKind::kRegular) {
      if (!node_) position_ = target.size();
      if (target.size() < position_ + n) target.resize(position_ + n);
      target.replace(position_, n, bytes.substr(0, n));
    }
    position_ += n;
    state_->operations.back().bytes = n;
    *written = n;
    return fault == Fault::Effect::kPartialThenFail ? state_->Error() : HostStatus{};
  }

  HostStatus Close() override {
    Unlock();
    if (state_->Count(HostOp::kClose, path_)) return state_->Error();
    return {};
  }

 private:
  void Unlock() {
    if (locked_) --node_->locks;
    locked_ = false;
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  std::string path_;
  size_t position_ = 0;
  bool locked_ = false;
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
    if (n >= state_->standard_error_fault_from &&
        n < state_->standard_error_fault_from + kRefusalsInARow) {
      if (state_->standard_error_fault == StreamFault::kMovesNothing) return {};
      if (state_->standard_error_fault == StreamFault::kFails) return {5, "Input/output error"};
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
  state_->working_directory = '/';
  state_->working_directory = state_->Normalize(working_directory);
  state_->Make("/", EntryKind::kDirectory);
  if (state_->working_directory != "/")
    state_->Make(state_->working_directory, EntryKind::kDirectory);
}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddDirectory(std::string_view path) {
  const std::string whole = state_->Normalize(path);
  if (state_->Find(whole) == nullptr) state_->Make(whole, EntryKind::kDirectory);
}

void MemoryFileSystem::AddFile(std::string_view path, std::string_view bytes) {
  const std::string whole = state_->Normalize(path);
  std::shared_ptr<Node> node = state_->Find(whole);
  if (node == nullptr) node = state_->Make(whole, EntryKind::kRegular);
  if (node->kind != EntryKind::kRegular) throw std::logic_error("not a file: " + whole);
  node->bytes = bytes;
}

void MemoryFileSystem::AddDevice(std::string_view path) {
  state_->Make(state_->Normalize(path), EntryKind::kOther);
}

void MemoryFileSystem::Remove(std::string_view path) {
  const std::string whole = state_->Normalize(path);
  auto& nodes = state_->nodes;
  for (auto it = nodes.begin(); it != nodes.end();) {
    const bool below = it->first.size() > whole.size() &&
                       it->first.compare(0, whole.size(), whole) == 0 &&
                       it->first[whole.size()] == '/';
    it = it->first == whole || below ? nodes.erase(it) : std::next(it);
  }
}

void MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string source = state_->Normalize(from);
  std::shared_ptr<Node> node = state_->Find(source);
  if (node == nullptr || node->kind != EntryKind::kRegular) {
    throw std::logic_error("no file to rename: " + source);
  }
  state_->nodes.erase(source);
  state_->nodes[state_->Normalize(to)] = std::move(node);
}

void MemoryFileSystem::SetReadOnly(std::string_view path) {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no such entry: " + std::string(path));
  node->read_only = true;
}

void MemoryFileSystem::HoldLock(std::string_view path) {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no file to lock: " + std::string(path));
  ++node->locks;
}

void MemoryFileSystem::SetReportedSize(std::string_view path, uint64_t size) {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no file: " + std::string(path));
  node->reported_size = size;
}

void MemoryFileSystem::BeforeOperation(uint64_t at, std::function<void()> action) {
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
  for (const auto& [path, node] : state_->nodes) {
    if (node->kind == EntryKind::kRegular) files.push_back(path);
  }
  return files;
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardOutput() {
  return std::make_unique<MemoryWritableFile>(state_, nullptr, "-");
}

std::unique_ptr<WritableFile> MemoryFileSystem::StandardOutputOn(std::string_view path) {
  std::shared_ptr<Node> node = state_->Find(state_->Normalize(path));
  if (node == nullptr) throw std::logic_error("no file: " + std::string(path));
  return std::make_unique<MemoryWritableFile>(state_, std::move(node), "-");
}

const std::string& MemoryFileSystem::standard_output_bytes() const {
  return state_->standard_output;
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

bool MemoryFileSystem::TakeBreak() { return std::exchange(state_->break_raised, false); }

void MemoryFileSystem::InjectFault(Fault fault) {
  state_->fault = std::move(fault);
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

HostStatus MemoryFileSystem::Lookup(const std::string& path, EntryKind* kind) const {
  bool directory = false;
  const std::string whole = state_->Normalize(path, &directory);
  if (state_->Count(HostOp::kLookup, whole)) return state_->Error();
  *kind = EntryKind::kMissing;
  if (HostStatus parents = state_->CheckParents(whole); !parents.ok()) {
    return parents.error == kNoFile ? HostStatus{} : parents;
  }
  if (std::shared_ptr<Node> node = state_->Find(whole)) {
    if (directory && node->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
    *kind = node->kind;
  }
  return {};
}

HostStatus MemoryFileSystem::ReadDirectory(const std::string& path,
                                           std::vector<std::string>* names) const {
  const std::string whole = state_->Normalize(path);
  names->clear();
  if (state_->Count(HostOp::kReadDirectory, whole)) return state_->Error();
  std::shared_ptr<Node> node = state_->Find(whole);
  if (node == nullptr) return {kNoFile, "No such file or directory"};
  if (node->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
  const std::string prefix = whole == "/" ? "/" : whole + "/";
  for (const auto& [entry, ignored] : state_->nodes) {
    if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry.find('/', prefix.size()) == std::string::npos) {
      names->push_back(entry.substr(prefix.size()));
    }
  }
  return {};
}

HostStatus MemoryFileSystem::Identify(const std::string& path,
                                      std::optional<FileIdentity>* identity) const {
  bool directory = false;
  const std::string whole = state_->Normalize(path, &directory);
  identity->reset();
  if (state_->Count(HostOp::kIdentify, whole)) return state_->Error();
  state_->opens.push_back({whole, OpenMode::kIdentify});
  if (HostStatus parents = state_->CheckParents(whole); !parents.ok()) {
    return parents.error == kNoFile ? HostStatus{} : parents;
  }
  std::shared_ptr<Node> node = state_->Find(whole);
  if (node == nullptr) return {};
  if (directory && node->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
  *identity = FileIdentity{1, node->index};
  return {};
}

HostStatus MemoryFileSystem::TestWritable(const std::string& path) const {
  bool directory = false;
  const std::string whole = state_->Normalize(path, &directory);
  std::shared_ptr<Node> node;
  return state_->Writable(whole, directory, &node);
}

HostStatus MemoryFileSystem::OpenForReading(const std::string& path,
                                            std::unique_ptr<ReadableFile>* file) {
  bool directory = false;
  const std::string whole = state_->Normalize(path, &directory);
  if (state_->Count(HostOp::kOpenForReading, whole)) return state_->Error();
  state_->opens.push_back({whole, OpenMode::kRead});
  if (HostStatus parents = state_->CheckParents(whole); !parents.ok()) return parents;
  std::shared_ptr<Node> node = state_->Find(whole);
  if (node == nullptr) return {kNoFile, "No such file or directory"};
  if (directory && node->kind != EntryKind::kDirectory) return {kNoPath, "Not a directory"};
  if (node->kind != EntryKind::kRegular) return {kAccess, "not a regular file"};
  *file = std::make_unique<MemoryReadableFile>(state_, node, whole);
  return {};
}

HostStatus MemoryFileSystem::OpenForWriting(const std::string& path,
                                            std::unique_ptr<WritableFile>* file) {
  bool directory = false;
  const std::string whole = state_->Normalize(path, &directory);
  if (state_->Count(HostOp::kOpenForWriting, whole)) return state_->Error();
  state_->opens.push_back({whole, OpenMode::kWrite});
  std::shared_ptr<Node> node;
  if (HostStatus status = state_->Writable(whole, directory, &node); !status.ok()) return status;
  if (node == nullptr) node = state_->Make(whole, EntryKind::kRegular);
  *file = std::make_unique<MemoryWritableFile>(state_, node, whole);
  return {};
}

}  // namespace callerscope
