#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The error dialog's edit button: absent, shown disabled, shown as the default button, or shown
// with the exit button as the default.
enum class EditButton : uint8_t { none, disabled, default_choice, shown };

struct ErrorDialogRequest {
  uint32_t number = 0;
  std::string_view text;     // the report (CP932)
  std::string_view caption;  // CP932
  EditButton edit = EditButton::none;
  uint32_t owner = 0;  // the window that owns the box (window 0), 0 for none
  bool retry = false;  // shown again after the editor could not be started
};

enum class ErrorChoice : uint8_t { exit, edit };

// A script's message box: its buttons, the default one (1 ... 3) and its icon.
enum class BoxButtons : uint8_t { ok, ok_cancel, yes_no, yes_no_cancel };
enum class BoxIcon : uint8_t { none, information, question, warning, error };
struct MessageBoxRequest {
  std::string_view text;     // CP932
  std::string_view caption;  // CP932; empty: the engine's default caption
  BoxButtons buttons = BoxButtons::ok;
  int default_button = 1;
  BoxIcon icon = BoxIcon::none;
  uint32_t owner = 0;  // the window that owns the box (window 0), 0 for none
};

// Message boxes and the error dialog. Texts are CP932 bytes, as the engine holds them;
// an implementation converts them at the boundary.
class Dialogs {
 public:
  enum class Answer { yes, no, ok, cancel };
  virtual ~Dialogs() = default;
  // Shows an error report (its number and the formatted text); returns when the player has
  // dismissed it.
  virtual void show_error(uint32_t number, std::string_view text) = 0;
  // The error dialog with its exit and edit buttons. A box that cannot be shown answers exit.
  virtual ErrorChoice show_error_dialog(const ErrorDialogRequest& request) {
    show_error(request.number, request.text);
    return ErrorChoice::exit;
  }
  // A plain message box (host failures before the error texts exist); an empty caption means
  // the engine's default one.
  virtual void show_message(std::string_view text, std::string_view caption) = 0;
  // A Yes/No question; `default_yes` is the answer a non-interactive implementation gives.
  virtual Answer ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) = 0;
  // A script's message box; returns the button pressed (Escape and the close box answer as
  // box_rules.h says). A box that cannot be shown answers its default button.
  virtual Answer message_box(const MessageBoxRequest& request);
};

// Headless dialogs: reports go to stderr (a line "error NNNNNN", then the text in UTF-8) and are
// recorded; questions take their scripted or default answer.
class HeadlessDialogs final : public Dialogs {
 public:
  explicit HeadlessDialogs(bool echo_to_stderr = true) : echo_(echo_to_stderr) {}
  void show_error(uint32_t number, std::string_view text) override;
  // Reports as show_error and answers the dialog's default (edit when that is the default and
  // this is not a retry), or always exit after `error_dialog_exits(true)`.
  ErrorChoice show_error_dialog(const ErrorDialogRequest& request) override;
  void show_message(std::string_view text, std::string_view caption) override;
  Answer ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) override;
  // Recorded like a question (its text); answers the next scripted answer, else the default button.
  Answer message_box(const MessageBoxRequest& request) override;

  void error_dialog_exits(bool exits) { dialog_exits_ = exits; }
  const std::vector<EditButton>& edit_buttons() const { return edit_buttons_; }
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<uint32_t>& error_numbers() const { return error_numbers_; }
  const std::vector<std::string>& questions() const { return questions_; }
  const std::vector<std::string>& messages() const { return messages_; }
  // Answers given to the next questions, in order; when used up, the default answer is given.
  void script_answers(std::vector<Answer> answers) { answers_ = std::move(answers); next_answer_ = 0; }

 private:
  bool echo_;
  bool dialog_exits_ = false;
  std::vector<EditButton> edit_buttons_;
  std::vector<std::string> errors_;
  std::vector<uint32_t> error_numbers_;
  std::vector<std::string> questions_;
  std::vector<std::string> messages_;
  std::vector<Answer> answers_;
  size_t next_answer_ = 0;
};

}  // namespace mv
