/*
 * Edits a single line of CP932 text byte by byte while keeping the caret on character boundaries.
 * Every step measures characters with char_length_at. Any step backward walks forward from the
 * start, because a trail byte cannot be told from a lead byte when reading backward.
 */
#include "services/line_editing.h"

#include "common/cp932.h"

namespace mv {

std::string_view cut_on_character(std::string_view text, size_t bytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t n = char_length_at(text, end);
    // A character that would cross the limit is left out whole: cutting "a" followed by a two-byte
    // character at 2 bytes gives just "a".
    if (end + n > bytes) break;
    end += n;
  }
  return text.substr(0, end);
}

LineEditor::LineEditor(std::string_view text, size_t limit)
    : text_(cut_on_character(text, kInputAnswerBytes)),
      limit_(limit == 0 || limit > kInputAnswerBytes ? kInputAnswerBytes : limit) {
  // The caret starts at the end of the default text.
  caret_ = text_.size();
}

size_t LineEditor::insert(std::string_view cp932) {
  std::string accepted;
  for (size_t i = 0; i < cp932.size();) {
    const size_t n = char_length_at(cp932, i);
    const unsigned char c = static_cast<unsigned char>(cp932[i]);
    // Stops at the first line break, so only the first line of a pasted block is taken.
    if (n == 1 && (c == '\r' || c == '\n')) break;
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      ++i;
      continue;
    }
    // A lead byte without its trail byte is half a character: never stored.
    if (n == 1 && is_lead_byte(c)) break;
    // Stops rather than skipping, so a shorter character later in the input cannot slip in after
    // one that did not fit.
    if (accepted.size() + n > room()) break;
    accepted.append(cp932.substr(i, n));
    i += n;
  }
  text_.insert(caret_, accepted);
  caret_ += accepted.size();
  return accepted.size();
}

void LineEditor::left() {
  // Walk from the start: a trail byte can look like a lead byte.
  size_t previous = 0;
  for (size_t i = 0; i < caret_; i += char_length_at(text_, i)) previous = i;
  caret_ = previous;
}

void LineEditor::right() {
  if (caret_ < text_.size()) caret_ += char_length_at(text_, caret_);
}

void LineEditor::backspace() {
  if (caret_ == 0) return;
  const size_t end = caret_;
  // left() moves the caret onto the previous character's start, so the erase covers exactly one
  // whole character.
  left();
  text_.erase(caret_, end - caret_);
}

void LineEditor::erase_forward() {
  if (caret_ < text_.size()) text_.erase(caret_, char_length_at(text_, caret_));
}

}  // namespace mv
