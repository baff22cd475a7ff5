#include "platform/paths.h"

#include <cctype>
#include <optional>

namespace callerscope {
namespace {

std::string Join(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

// Of the names matching `name` ignoring case, the least in byte order.
std::optional<std::string> LeastMatch(const std::vector<std::string>& names,
                                      std::string_view name) {
  std::optional<std::string> best;
  for (const std::string& entry : names) {
    if (EqualIgnoringAsciiCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

HostStatus NotADirectory(const std::string& path) {
  return HostStatus{kErrorNoPath, "no directory " + path};
}

// A file (or a FIFO, a device) where a directory is expected: the host's own
// refusal of the name below it, which says so, never a directory that is missing.
HostStatus BelowAFile(const FileSystem& files, const std::string& file, std::string_view next) {
  EntryKind kind = EntryKind::kMissing;
  HostStatus status = files.Lookup(Join(file, next), &kind);
  if (status.ok()) status = HostStatus{kErrorNoPath, "Not a directory"};
  return status;
}

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string HostPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    path.remove_prefix(2);
  }
  std::string host(path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

// Component by component, so that every directory on the way is found the DOS way
// and a lookup the host cannot make is reported, never taken for a missing name:
// a directory that cannot be read must not let a list create "NEW.TXT" beside an
// existing "new.txt".
HostStatus PosixPathRules::Resolve(std::string_view path, std::string* host_path) const {
  path = path.substr(0, path.find('\0'));
  host_path->clear();
  if (path.empty()) return HostStatus{kErrorNoFile, "the path is empty"};
  const std::string host = HostPath(path);

  // Component by component: each is looked up as written and, when nothing has
  // that name, matched ignoring case against the directory's entries. Every
  // component but the last must be a directory; the last may be missing.
  std::vector<std::string_view> names;
  std::string_view rest = host;
  while (!rest.empty()) {
    const size_t end = rest.find('/');
    if (end != 0) names.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const bool names_directory = !host.empty() && host.back() == '/';
  std::string& resolved = *host_path;
  if (!host.empty() && host[0] == '/') resolved = '/';

  // On failure the path holds what was resolved, then the rest as written.
  auto fail = [&](HostStatus status, size_t next) {
    for (size_t k = next; k < names.size(); ++k) resolved = Join(resolved, names[k]);
    if (names_directory && next < names.size()) resolved += '/';
    return status;
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size() && !names_directory;
    std::string candidate = Join(resolved, names[i]);
    EntryKind kind = EntryKind::kMissing;
    if (HostStatus status = files_.Lookup(candidate, &kind); !status.ok()) return fail(status, i);
    // "." and ".." are taken as they are, never matched against the entries.
    if (kind == EntryKind::kMissing && names[i] != "." && names[i] != "..") {
      std::vector<std::string> entries;
      const std::string directory = resolved.empty() ? "." : resolved;
      if (HostStatus status = files_.ReadDirectory(directory, &entries); !status.ok()) {
        return fail(status, i);
      }
      if (std::optional<std::string> match = LeastMatch(entries, names[i])) {
        candidate = Join(resolved, *match);
        if (HostStatus status = files_.Lookup(candidate, &kind); !status.ok()) {
          return fail(status, i);
        }
      }
    }
    if (!last && kind != EntryKind::kDirectory) {
      const std::string directory = candidate;
      resolved = std::move(candidate);
      if (kind == EntryKind::kMissing) return fail(NotADirectory(directory), i + 1);
      return fail(BelowAFile(files_, directory, i + 1 < names.size() ? names[i + 1] : ""), i + 1);
    }
    resolved = std::move(candidate);
  }
  if (names_directory && resolved != "/") resolved += '/';
  if (resolved.empty()) resolved = '.';
  return {};
}

HostEntry PosixPathRules::Entry(std::string_view host_path) const {
  while (host_path.size() > 1 && host_path.back() == '/') host_path.remove_suffix(1);
  const size_t slash = host_path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(host_path)};
  return {std::string(slash == 0 ? "/" : host_path.substr(0, slash)),
          std::string(host_path.substr(slash + 1))};
}

std::vector<std::string> ConfigCandidates(std::string_view search_list, char list_separator,
                                          char dir_separator, std::string_view file_name) {
  std::vector<std::string> candidates;
  candidates.emplace_back(file_name);
  while (!search_list.empty()) {
    size_t end = search_list.find(list_separator);
    std::string_view entry = search_list.substr(0, end);
    std::string candidate(entry);
    if (entry.empty() || (entry.back() != ':' && entry.back() != dir_separator)) {
      candidate += dir_separator;
    }
    candidate += file_name;
    candidates.push_back(std::move(candidate));
    if (end == std::string_view::npos) break;
    search_list.remove_prefix(end + 1);
  }
  return candidates;
}

}  // namespace callerscope
