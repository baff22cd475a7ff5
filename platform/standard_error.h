// The standard error as a run writes to it: the console's text and the diagnostic
// line. Neither is worth a wait for ever nor a file of the board, so a write here
// never fails and never waits for long:
// - a write that moves no byte, failing or not, is tried once more; when that
//   moves none either, its text is dropped, and the next write is tried afresh;
// - a write that the user's break ends drops the rest of its text (the console
//   acts on the break at its next check);
// - once a write took nothing within the stream's time limit, nothing more is
//   written: the rest of the text is dropped, as on a closed stream.
// The stream may also be held: what is written then waits until Release writes it,
// or Discard drops it with everything after it. A run holds a standard error that
// is a regular file until it knows that the file is none of its inputs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace callerscope {

class StandardError {
 public:
  explicit StandardError(WritableFile& stream) : stream_(stream) {}
  StandardError(const StandardError&) = delete;
  StandardError& operator=(const StandardError&) = delete;

  // Whether the stream is a regular file, the one kind of stream that can be a
  // file the run reads; and whether it is the file of `identity`. (A Windows host
  // may know only the file index of a handle it inherited, not its volume: then
  // the index decides.)
  bool is_file() const { return stream_.is_regular_file(); }
  bool IsFile(const FileIdentity& identity) const;

  void Write(std::string_view text);

  // From now on text waits, until Release or Discard. Once either was called,
  // Hold does nothing.
  void Hold();
  bool held() const { return state_ == State::kHeld; }
  // Writes what waits; later text goes straight to the stream.
  void Release();
  // Drops what waits and all later text: nothing more reaches the stream.
  void Discard();

 private:
  enum class State { kOpen, kHeld, kReleased, kClosed };
  void WriteThrough(std::string_view text);

  WritableFile& stream_;
  State state_ = State::kOpen;
  std::string waiting_;
};

// `text`, whose lines end with LF, with the host's line ends (CR LF on Windows):
// for what the program writes to its standard streams itself.
std::string WithHostLineEnds(std::string_view text);

// The process's standard error as a stream for StandardError. A write to a
// terminal waits as long as it takes (a terminal stopped by Ctrl-S); a write to
// anything else but a regular file is given up when it has not finished within 1 s
// and nothing moves (its status is then `timed_out`); a stream that refuses a
// write (EAGAIN, nothing taken) is asked again within that time. The user's break
// ends any such wait at once (the write is interrupted), and from the break on,
// every write is given up after a moment, so that the end it leads to never waits.
// No flag of the stream is changed: other processes share it.
std::unique_ptr<WritableFile> NewHostStandardError();

}  // namespace callerscope
