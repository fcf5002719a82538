/*
 * Keeps the built-in error texts, the internal-error text and the location header as UTF-8
 * literals. All of them are converted to CP932 on first use into one function-local static, so
 * every lookup returns a view into strings that never change. builtin_error_text finds the
 * number's row in the table and uses the same index into the converted vector, which holds one
 * text per row in table order. Entry 100000 has no literal; its text comes from
 * licence_notice_utf8.
 */
#include "script/builtin_error_texts.h"

#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace mv {
namespace {

struct BuiltinText {
  uint32_t number;
  const char* utf8;  // nullptr: the licence notice
};

// Written here in UTF-8 for reading; converted once to CP932 on first use.
constexpr BuiltinText kBuiltinTexts[] = {
    {100000, nullptr},
    {100010, "メモリ不足です。"},
    {104010, "[%s]ファイルを\n読み込めませんでした。"},
    {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, "[%s]ファイルが\n存在しません。"},
    {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。"},
    {104111, "フォルダの階層が深すぎます。"},
    {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};
// This is the row count the lookup loop walks.
constexpr size_t kBuiltinCount = sizeof kBuiltinTexts / sizeof kBuiltinTexts[0];

constexpr const char* kInternalErrorUtf8 =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
constexpr const char* kLocationHeaderUtf8 = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

// The converted texts: built once, never changed afterwards.
struct Cp932Texts {
  std::vector<std::string> builtin;
  std::string internal_error;
  std::string location_header;
};

const Cp932Texts& texts() {
  // C++ initialises a local static once, even when first calls race, so the conversion runs once.
  static const Cp932Texts converted = [] {
    Cp932Texts t;
    for (const BuiltinText& b : kBuiltinTexts)
      t.builtin.push_back(utf8_to_cp932(b.utf8 ? std::string_view(b.utf8) : licence_notice_utf8()));
    t.internal_error = utf8_to_cp932(kInternalErrorUtf8);
    t.location_header = utf8_to_cp932(kLocationHeaderUtf8);
    return t;
  }();
  return converted;
}

}  // namespace

// A linear search over the rows in table order: a duplicated number would return its first row,
// and an unknown number gives nullopt.
std::optional<std::string_view> builtin_error_text(uint32_t number) {
  for (size_t i = 0; i < kBuiltinCount; ++i)
    if (kBuiltinTexts[i].number == number) return std::string_view(texts().builtin[i]);
  return std::nullopt;
}

std::string_view internal_error_text() { return texts().internal_error; }

std::string_view location_header_text() { return texts().location_header; }

}  // namespace mv
