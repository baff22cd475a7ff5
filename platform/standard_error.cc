/*
 * Write appends text to a buffer, sends it on or drops it, as the state says. Release turns the
 * buffer into one write; Discard or a timeout closes the stream, a state no method leaves. Line
 * ends pass through Write unchanged, so WithHostLineEnds has to come first.
 */
#include "platform/standard_error.h"

#include <utility>

namespace callerscope {

bool StandardError::IsFile(const FileIdentity& identity) const {
  if (!is_file()) return false;
  const FileIdentity own = stream_.identity();
  return own == identity || (own.device == 0 && own.index == identity.index);
}

std::string WithHostLineEnds(std::string_view text) {
  if (kHostLineEnd == "\n") return std::string(text);
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') {
      lines += kHostLineEnd;
    } else {
      lines += c;
    }
  }
  return lines;
}

void StandardError::Write(std::string_view text) {
  switch (state_) {
    case State::kHeld:
      waiting_.append(text);
      return;
    case State::kOpen:
    case State::kReleased:
      WriteThrough(text);
      return;
    case State::kClosed:
      return;
  }
}

void StandardError::Hold() {
  if (state_ == State::kOpen) state_ = State::kHeld;
}

void StandardError::Release() {
  if (state_ != State::kHeld) return;
  // Set before the write, so that a timeout during it can still leave the state closed.
  state_ = State::kReleased;
  WriteThrough(std::exchange(waiting_, {}));
}

void StandardError::Discard() {
  state_ = State::kClosed;
  waiting_.clear();
}

void StandardError::WriteThrough(std::string_view text) {
  bool retried = false;
  while (!text.empty() && state_ != State::kClosed) {
    size_t written = 0;
    const HostStatus status = stream_.Write(text, &written);
    // The count is capped because remove_prefix beyond the size is undefined.
    text.remove_prefix(written < text.size() ? written : text.size());
    if (status.timed_out) {
      state_ = State::kClosed;
      return;
    }
    if ((status.ok() && text.empty()) || status.interrupted) return;
    // Progress renews the single retry: for 10 bytes, counts of 4, 0, 6 deliver everything, while
    // 4, 0, 0 drops the last 6.
    if (written > 0) {
      retried = false;
      continue;
    }
    if (retried) return;
    retried = true;
  }
}

}  // namespace callerscope
