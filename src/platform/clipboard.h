#pragma once
// The desktop's clipboard, holding text in UTF-8. The engine converts at its side (it holds
// CP932); an implementation only moves the text.
#include <optional>
#include <string>
#include <string_view>

namespace mv {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces what the clipboard holds; false when it could not be set.
  virtual bool set_text(std::string_view utf8) = 0;
  // The text on the clipboard; none when it holds no text (an empty text counts as none, as the
  // desktop reports it that way).
  virtual std::optional<std::string> text() = 0;
};

// The twin for runs without a desktop: the text lives in memory for the run.
class MemoryClipboard final : public Clipboard {
 public:
  bool set_text(std::string_view utf8) override {
    text_ = std::string(utf8);
    return true;
  }
  std::optional<std::string> text() override {
    if (text_.empty()) return std::nullopt;
    return text_;
  }

 private:
  std::string text_;
};

}  // namespace mv
