// The text console: a model of an 80 x 25 screen of code page 437 characters and
// PC attribute bytes, with the current and normal attribute, the window and the
// cursor, and every console operation of the program. A backend, when there is
// one, shows the model on the host (a terminal, or plain lines on standard error).
// After every write a pending user break is acted on: "^C" and a line end are
// written and UserBreak is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "console/console_backend.h"
#include "console/screen_model.h"

namespace callerscope {

class Console {
 public:
  // No backend: the model only (tests). `break_pending` is asked after every
  // write and returns true once per user break. A backend that shows no cells
  // (ConsoleBackend::ShowsCells) gets a model whose cursor and window are kept
  // and whose cells are not.
  explicit Console(ConsoleBackend* backend = nullptr,
                   std::function<bool()> break_pending = nullptr);
  // A console that owns its backend (the host console).
  Console(std::unique_ptr<ConsoleBackend> backend, std::function<bool()> break_pending);
  // A console that nothing shows (a quiet run): its writes only act on a pending
  // break, as every write does; the text itself goes nowhere, not even into the
  // model, so a name echoed per user costs no more than the break check.
  struct Unseen {};
  Console(Unseen, std::function<bool()> break_pending);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // WriteLine of bytes of the user base (a Name): on the screen the same, CR and
  // LF included; shown as plain lines, each of its bytes is a character.
  void WriteDataLine(std::string_view data);
  void MoveTo(int column, int row);
  int CursorRow() const;
  void SetWindow(int left, int top, int right, int bottom);
  void ClearWindow();
  void SetForeground(int colour);
  void SetBackground(int colour);
  void Brighten();
  void Dim();
  void RestoreNormal();
  void SetAttribute(int value);

  // Writes made while this is set only draw frames and shadows; a backend that
  // shows plain lines leaves them out. The model is the same either way.
  void SetDecoration(bool decoration) {
    kind_ = decoration ? TextKind::kDecoration : TextKind::kText;
  }

  const Screen& screen() const;

  // Everything written so far reaches the host now, none of it held back.
  void ShowHeld();
  // The run may now wait on the host: a paced terminal is brought up to date;
  // plain lines keep their batching.
  void Settle();

  // Shows the user break: the screen drawn again, then "^C" and a line end at
  // the cursor. Once per run, however often it is called; also for a break
  // that ended a file operation rather than a console write.
  void ShowBreak();
  // Shows a user break that came meanwhile, as ShowBreak does, and says whether
  // there was one: for the writes after a failure, which no console write follows.
  bool ShowPendingBreak();

 private:
  friend void ConsoleStart(Console& console);
  void LineFeed();
  void DrawBreak();
  void Write(std::string_view text);  // no break check
  void CheckBreak();
  void Flush();
  void RowsChanged(int top, int bottom);
  void CursorMoved();

  Screen screen_;
  std::unique_ptr<ConsoleBackend> owned_backend_;
  ConsoleBackend* backend_;
  std::function<bool()> break_pending_;
  bool unseen_ = false;
  bool cells_ = true;  // the model's cells are kept
  TextKind kind_ = TextKind::kText;
  bool break_shown_ = false;
};

// Takes the screen as the host left it: the attribute under the cursor becomes the
// normal one, the window the whole screen; the text and the cursor stay.
void ConsoleStart(Console& console);

}  // namespace callerscope
