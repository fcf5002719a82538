#pragma once
// One line of CP932 text being edited, as the input dialog's edit box holds it: the caret sits on
// a character boundary, the text never grows past its byte limit and never ends in half a
// character, and an IME composition is shown at the caret without being part of the text until
// it is committed.
#include <cstddef>
#include <string>
#include <string_view>

namespace mv {

// The answer buffer holds 4096 bytes with its terminator: an answer has at most 4095.
inline constexpr size_t kInputAnswerBytes = 4095;

class LineEditor {
 public:
  // `limit` 0 (or above the answer's room) means the answer's room. The default text is cut to
  // the answer's room only: like a preset edit box, it may exceed the typing limit.
  LineEditor(std::string_view text, size_t limit);

  const std::string& text() const { return text_; }
  size_t caret() const { return caret_; }
  size_t limit() const { return limit_; }
  const std::string& composition() const { return composition_; }

  // Inserts whole characters at the caret while they fit under the limit, up to the first line
  // break (a pasted block gives its first line); other control bytes are dropped. Returns the
  // bytes inserted.
  size_t insert(std::string_view cp932);
  void backspace();
  void erase_forward();
  void left();
  void right();
  void home() { caret_ = 0; }
  void end() { caret_ = text_.size(); }
  // The IME's text being composed (CP932); empty when none.
  void set_composition(std::string_view cp932) { composition_ = cp932; }

 private:
  std::string text_;
  size_t caret_ = 0;
  size_t limit_ = kInputAnswerBytes;
  std::string composition_;
  size_t room() const { return text_.size() < limit_ ? limit_ - text_.size() : 0; }
};

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view cut_on_character(std::string_view text, size_t bytes);

}  // namespace mv
