#include "platform/paths.h"

#include <cctype>

namespace callerscope {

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
